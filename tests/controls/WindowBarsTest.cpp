// The game in a real window on a virtual X server (xvfb-run, from deps), sized other than 2:3: its
// screenshot is the window as seen, the 640 x 960 canvas centred at its largest between black bars.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Pixel {
    int r = 0, g = 0, b = 0;
    bool black() const { return r == 0 && g == 0 && b == 0; }
};

Pixel pixelAt(SDL_Surface* s, int x, int y) {
    Pixel p;
    Uint8 r, g, b;
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 v = 0;
    std::memcpy(&v, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_GetRGB(v, s->format, &r, &g, &b);
    p.r = r;
    p.g = g;
    p.b = b;
    return p;
}

TEST(WindowBars, AWindowOfAnotherShapeShowsTheCanvasBetweenBlackBars) {
    struct Case {
        int w, h;
        int left, top, right, bottom; // where the canvas lies in the window
    };
    const Case cases[] = {
        {1000, 640, 287, 0, 713, 640}, // pillarbox: 426.7 wide, bars of 286.7
        {640, 1200, 0, 120, 640, 1080}, // letterbox: bars of 120 above and below
    };
    const fs::path work = fs::temp_directory_path() / ("vk-window-bars-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(size);
        const fs::path shot = work / (size + ".png");
        // -a looks for a free display from -n on: starting at one of our own keeps runs of other
        // checkouts from racing for the same.
        const std::string cmd = "xvfb-run -a -n " + std::to_string(100 + ::getpid() % 500) +
                                " -s '-screen 0 1400x1400x24' '" + std::string(VK_GAME) + "' --assets '" +
                                VK_ASSETS + "' --data '" + (work / size).string() + "' --window " + size +
                                " --frames 300 --screenshot '" + shot.string() + "' > '" + (work / (size + ".log")).string() +
                                "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        SDL_Surface* s = IMG_Load(shot.c_str());
        ASSERT_NE(s, nullptr) << IMG_GetError();
        EXPECT_EQ(s->w, c.w);
        EXPECT_EQ(s->h, c.h);
        const int midX = (c.left + c.right) / 2, midY = (c.top + c.bottom) / 2;
        if (c.left > 0) {
            for (int y : {2, c.h / 2, c.h - 3}) {
                EXPECT_TRUE(pixelAt(s, c.left - 3, y).black()) << "left bar at y " << y;
                EXPECT_TRUE(pixelAt(s, c.right + 2, y).black()) << "right bar at y " << y;
            }
            EXPECT_FALSE(pixelAt(s, c.left + 2, midY).black()) << "the canvas's left edge";
            EXPECT_FALSE(pixelAt(s, c.right - 3, midY).black()) << "the canvas's right edge";
        } else {
            for (int x : {2, c.w / 2, c.w - 3}) {
                EXPECT_TRUE(pixelAt(s, x, c.top - 3).black()) << "top bar at x " << x;
                EXPECT_TRUE(pixelAt(s, x, c.bottom + 2).black()) << "bottom bar at x " << x;
            }
            EXPECT_FALSE(pixelAt(s, midX, c.top + 2).black()) << "the canvas's top edge";
            EXPECT_FALSE(pixelAt(s, midX, c.bottom - 3).black()) << "the canvas's bottom edge";
        }
        SDL_FreeSurface(s);
    }
    fs::remove_all(work);
}

} // namespace
