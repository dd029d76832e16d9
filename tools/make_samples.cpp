// Placeholder: makes the samples folder.
#include <filesystem>
#include <fstream>
int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::filesystem::create_directories(argv[1]);
    std::ofstream(std::filesystem::path(argv[1]) / "SAMPLE.CIF");
    return 0;
}
