#pragma once

// What the converter's application object offers its frame: the end of
// the program, however the conversion ended.
class IVideoConverterInterface
{
public:
    virtual int QuitApplication() = 0;

protected:
    ~IVideoConverterInterface() = default;
};
