#pragma once
// Stand-in for the Windows Imaging Component factory and its readers. No
// loader of either program reads through it, so nothing constructs one and
// neither program links it (only its own test does); its readers decode
// through OpenCV into premultiplied blue-green-red-alpha pictures.

#include <opencv2/core.hpp>

#include <string>

class CWicFactory
{
public:
    CWicFactory();
    ~CWicFactory();
    CWicFactory(const CWicFactory&) = delete;
    CWicFactory& operator=(const CWicFactory&) = delete;

    // True while the factory is usable (between construction and Release).
    bool IsOk() const { return ready; }
    void Release();

    // Frame count; `openFailed` set (and 0 returned) when the file cannot be read.
    int GetFrameCount(const std::string& path, bool& openFailed) const;
    // Frame `index` as height x width x 4 bytes, premultiplied; empty on failure.
    cv::Mat GetFrame(const std::string& path, int index) const;
    // Size of frame 0; unchanged when it cannot be read.
    void GetDimensions(const std::string& path, int& width, int& height) const;
    // Pictures have no stored thumbnail that this layer can reach: empty.
    cv::Mat GetThumbnail(const std::string& path) const;

private:
    bool ready = false;
    [[maybe_unused]] int result = 0;
};
