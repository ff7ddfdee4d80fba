#pragma once
// What the windows of LumivexPDF ask of the application object.

class ISCannerInterface
{
public:
    // Stops the program; a second call does nothing.
    virtual int Close() = 0;
    virtual void ShowAbout() = 0;
    virtual void HideAbout() = 0;
    virtual void OnAboutTimer() = 0;

protected:
    ~ISCannerInterface() = default;
};
