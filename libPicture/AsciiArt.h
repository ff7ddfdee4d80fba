#pragma once
// Export of a picture as ASCII art: longer side 256 characters, one text
// line per pixel row, characters from a fixed density ramp.

#include <string>

class CPicture;

class CAsciiArt
{
public:
    static void SaveToText(CPicture* picture, const std::string& path);
    static char GetCharacter(int grey);
    // 68 characters from the densest to the lightest.
    static const std::string& Ramp();
};
