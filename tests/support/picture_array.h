#pragma once
// The driver's array of pictures, released however a test or a fuzz input ends.
// Header-only, so the fuzz targets can have it without the test support library.
#include <cstdint>
#include <vector>
#include "pictures/fen_picture.h"
#include "pictures/limits.h"

struct picture_array {
    FEN_PICTURE pic[max_pictures];
    int16_t count = 0;
    picture_array()
    {
        for (auto& p : pic)
            p.init();
    }
    ~picture_array()
    {
        for (auto& p : pic)
            p.destroy();
    }
    picture_array(const picture_array&) = delete;
    picture_array& operator=(const picture_array&) = delete;
    std::vector<uint8_t> pixels(int i) const
    {
        const FEN_PICTURE& p = pic[i];
        return p.buffer ? std::vector<uint8_t>(p.buffer, p.buffer + p.image_size) : std::vector<uint8_t>{};
    }
};
