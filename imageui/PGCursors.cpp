/*
 * Builds the display control's monochrome cursors from 32 x 32 character pictures. MakeCursor
 * turns a picture into a shape and mask bitmap pair. Two pictures are fixed tables and two are
 * drawn by code into static row buffers. Each public accessor makes its cursor through a
 * function-local static pointer on its first call and returns that same object afterwards.
 */
#include "imageui/PGCursors.h"

#include <QBitmap>
#include <QImage>

#include <array>
#include <cstdlib>

namespace {

constexpr int kSize = 32;

// A 32 x 32 picture: '#' black, 'o' white, anything else transparent.
using Art = std::array<const char*, kSize>;

// For Qt bitmap cursors, a pixel set in both shape and mask shows black, a pixel set only in the
// mask shows white, and a pixel clear in the mask is transparent.
QCursor MakeCursor(const Art& art, int hotX, int hotY) {
    QImage shape(kSize, kSize, QImage::Format_MonoLSB), mask(kSize, kSize, QImage::Format_MonoLSB);
    // Both images start clear, so every pixel not set below is transparent, including those past
    // the end of a short row.
    shape.fill(0);
    mask.fill(0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize && art[y][x]; ++x) {
            // The inner loop also stops at a row's terminating zero, so a row shorter than 32
            // characters leaves the rest transparent.
            const char c = art[y][x];
            if (c == '#' || c == 'o') mask.setPixel(x, y, 1);
            if (c == '#') shape.setPixel(x, y, 1);
        }
    return QCursor(QBitmap::fromImage(shape), QBitmap::fromImage(mask), hotX, hotY);
}

const Art kOpenHand = {
    "................................", "................................",
    "...............##...............", "...........##.#oo###............",
    "..........#oo##oo#oo#...........", "..........#oo##oo#oo#.#.........",
    "...........#oo#oo#oo##o#........", "...........#oo#oo#oo#oo#........",
    ".........##.#oooooo#oo#.........", "........#oo##ooooooooo#.........",
    "........#ooo#oooooooo#..........", ".........#oooooooooooo#.........",
    "..........#ooooooooooo#.........", "..........#oooooooooo#..........",
    "...........#ooooooooo#..........", "............#oooooooo#..........",
    ".............#oooooo#...........", ".............#oooooo#...........",
    ".............########...........", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
};

const Art kClosedHand = {
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "............##.##.##............", "...........#oo#oo#oo##..........",
    "...........#ooooooooo#o#........", "............#oooooooooo#........",
    "...........##ooooooooo#.........", "..........#ooooooooooo#.........",
    "..........#oooooooooo#..........", "...........#ooooooooo#..........",
    "............#oooooooo#..........", ".............#oooooo#...........",
    ".............#oooooo#...........", ".............########...........",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
};

// Dashes two pixels long, alternating black and white, leaving the centre open.
QCursor MakeCreateCursor() {
    // The row buffers are static, so art's pointers into them stay valid; each call rewrites the
    // same buffers.
    static char rows[kSize][kSize + 1];
    Art art{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // d is the distance along an arm: on column 15 it is y, on row 15 it is x, and
            // anywhere else -1 marks an empty pixel. For example, (15, 4) gives d = 4.
            const int d = x == 15 ? y : y == 15 ? x : -1;
            char c = '.';
            // Pixels within 2 of the centre stay open, and the centre itself has d = 15, so it is
            // open too. Farther pixels switch colour every two steps: d = 4 gives (4 / 2) % 2 = 0,
            // which is black, and d = 6 gives 1, which is white.
            if (d >= 0 && std::abs(d - 15) > 2) c = (d / 2) % 2 ? 'o' : '#';
            rows[y][x] = c;
        }
        rows[y][kSize] = 0;
        art[y] = rows[y];
    }
    return MakeCursor(art, 15, 15);
}

// A black four-way arrow outlined in white.
QCursor MakeMoveCursor() {
    bool black[kSize][kSize] = {};
    // The arms reach 11 pixels from (16, 15), so they cover columns 5 to 27 and rows 4 to 26. This
    // leaves room inside the grid for the one-pixel outline.
    const int cx = 16, cy = 15, reach = 11, head = 4;
    for (int d = -reach; d <= reach; ++d) {
        black[cy][cx + d] = true;
        black[cy + d][cx] = true;
    }
    // Arrowheads: at step k back from each tip, the head spans 2k + 1 pixels across the arm, so k
    // = 3 gives a row 7 pixels wide.
    for (int k = 0; k < head; ++k)
        for (int s = -k; s <= k; ++s) {
            black[cy - reach + k][cx + s] = black[cy + reach - k][cx + s] = true;
            black[cy + s][cx - reach + k] = black[cy + s][cx + reach - k] = true;
        }
    static char rows[kSize][kSize + 1];
    Art art{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Any non-black pixel with a black neighbour, diagonals included, turns white, which
            // makes a one-pixel outline. The bounds test keeps the 3 x 3 check inside the grid.
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    near |= yy >= 0 && yy < kSize && xx >= 0 && xx < kSize && black[yy][xx];
                }
            rows[y][x] = black[y][x] ? '#' : near ? 'o' : '.';
        }
        rows[y][kSize] = 0;
        art[y] = rows[y];
    }
    return MakeCursor(art, cx, cy);
}

} // namespace

// Kept for the whole process: freeing cursors after the application object is gone is unsafe.
const QCursor& PGPanCursor() {
    static const QCursor* c = new QCursor(MakeCursor(kOpenHand, 16, 12));
    return *c;
}

const QCursor& PGPanningCursor() {
    static const QCursor* c = new QCursor(MakeCursor(kClosedHand, 16, 12));
    return *c;
}

const QCursor& PGCreateCursor() {
    static const QCursor* c = new QCursor(MakeCreateCursor());
    return *c;
}

const QCursor& PGMoveCursor() {
    static const QCursor* c = new QCursor(MakeMoveCursor());
    return *c;
}
