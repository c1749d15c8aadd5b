#pragma once
// Serpentine dithering engines over a colour look-up: rows alternate left-to-right and
// right-to-left; the caller visits the pixels of a row from Column() in Direction().
#include <vector>

class TColorLookup;

class TDitherEngine {
public:
    TDitherEngine(int Width, TColorLookup& Lookup) : lookup_(Lookup), width_(Width) {}
    virtual ~TDitherEngine() = default;
    // The look-up's entry for the colour, unchanged; moves to the next column.
    virtual int ProcessPixel(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue);
    virtual void NextRow();
    int Direction() const { return direction_; }
    int Column() const { return column_; }

protected:
    TColorLookup& lookup_;
    int width_;
    int direction_ = 1;
    int column_ = 0;
};

// Floyd-Steinberg: 7/16 ahead in the row, 3/16 below behind, 5/16 below, 1/16 below ahead.
class TFloydSteinbergEngine : public TDitherEngine {
public:
    TFloydSteinbergEngine(int Width, TColorLookup& Lookup);
    int ProcessPixel(int Red, int Green, int Blue, int& OutRed, int& OutGreen, int& OutBlue) override;
    void NextRow() override;

private:
    struct Channel {
        std::vector<int> row; // width + 2 cells; column x is cell x + 1
        int carried = 0;      // 7 * error of the previous pixel
        int belowBehind = 0;  // pending for the cell behind the current one
        int belowAhead = 0;   // 1 * error of the previous pixel, for the current cell's neighbour
    };
    void Spread(Channel& ch, int value, int entry, int cell);
    Channel channels_[3];
};
