#include "driver/questions.h"
#include "platform/console.h"

int yes_no_wait(boolean enter_answers)
{
    for (;;) {
        int key = con_getch();
        if (key >= 'a' && key <= 'z')
            key = key - 'a' + 'A';
        if (key == 'Y' || key == 'N' || key == KEY_ESC || (enter_answers && key == KEY_ENTER))
            return key;
    }
}
