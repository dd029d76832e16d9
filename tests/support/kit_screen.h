#pragma once
// Helpers for tests that draw with the graphics kit: environment settings that
// undo themselves, and a fixture with the kit in graphics mode, shown nowhere.
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#include "display/xlib.h"
#include "platform/screens/screen.h"

// Sets (or, with nullptr, removes) an environment variable until it goes out of scope.
class scoped_env {
public:
    scoped_env(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scoped_env()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline uint8_t pixel_at(int x, int y) { return x_screen_pixels()[y * SCREEN_WIDTH + x]; }

inline int count_pixels(uint8_t colour)
{
    int n = 0;
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        n += x_screen_pixels()[i] == colour;
    return n;
}

// The kit in mode 3 with the headless back end and no snapshots.
class kit_screen : public ::testing::Test {
protected:
    scoped_env screen_{"FENVIEW_SCREEN", "none"};
    scoped_env snapshot_{"FENVIEW_SNAPSHOT", nullptr};

    void SetUp() override
    {
        x_reset_kit();
        ASSERT_EQ(x_set_mode(3, 0), SCREEN_WIDTH);
        x_text_init();
    }
    void TearDown() override { x_reset_kit(); }
};
