#include "driver/run.h"

int main(int argc, char** argv)
{
    static run_state state;
    return run(argc, argv, state);
}
