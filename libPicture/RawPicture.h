#pragma once
// Camera raw pictures over LibRaw: full development, the embedded
// thumbnail, size and orientation; and the development object of the RAW
// filter, which unpacks a file once and develops it again on each change.

#include <libraw/libraw.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

class CPicture;

// The development options the RAW filter hands over, in the order of its
// parameter record; each sets the LibRaw output parameter named beside it.
struct CRawDevelopOptions
{
    float brightness = 1.0f;      // bright
    int highlightMode = 0;        // highlight
    float noiseThreshold = 0.0f;  // threshold
    int autoWhiteBalance = 0;     // use_auto_wb
    int cameraWhiteBalance = 0;   // use_camera_wb
    int halfSize = 0;             // half_size
    int cameraMatrix = -1;        // use_camera_matrix
    int blueAberration = 1;       // aber[2], when its flag is set
    int redAberration = 1;        // aber[0], when its flag is set
    bool blueAberrationOn = false;
    bool redAberrationOn = false;
    int userMultipliers[4] = {0, 0, 0, 0};                           // user_mul
    int flip = -1;                                                   // user_flip
    int demosaicQuality = -1;                                        // user_qual
    int blackLevel = -1;                                             // user_black
    int channelBlack[4] = {-1000000, -1000000, -1000000, -1000000};  // user_cblack
    int saturationLevel = -1;                                        // user_sat
    int medianPasses = 0;                                            // med_passes
    bool noAutoBrightness = false;                                   // no_auto_bright
    float autoBrightnessThreshold = 0.01f;                           // auto_bright_thr
    float adjustMaximumThreshold = 0.75f;                            // adjust_maximum_thr
    bool fujiRotate = true;                                          // use_fuji_rotate
    int greenMatching = 0;                                           // green_matching
    int dcbIterations = -1;                                          // dcb_iterations
    int dcbEnhance = 0;                                              // dcb_enhance_fl
    int fbddNoiseReduction = 0;                                      // fbdd_noiserd
    bool exposureCorrection = false;                                 // exp_correc
    float exposureShift = 1.0f;                                      // exp_shift
    float exposurePreservation = 0.0f;                               // exp_preser
};

// Embedded thumbnail bytes and their kind.
struct CRawThumbnailData
{
    std::vector<uint8_t> data;
    int kind = 2;  // 1 JPEG bytes, 2 bitmap as a binary PPM (or no data), 3 none in the file
};

class CRawDecoder
{
public:
    explicit CRawDecoder(const std::string& path);
    ~CRawDecoder();
    CRawDecoder(const CRawDecoder&) = delete;
    CRawDecoder& operator=(const CRawDecoder&) = delete;

    // A new picture (caller owns) or null on failure; without options the
    // output parameters go back to those LibRaw had after opening.
    CPicture* DevelopPicture(const CRawDevelopOptions* options = nullptr);
    int GetLastResult() const { return result; }

private:
    LibRaw* processor = nullptr;
    int result = 0;
    libraw_output_params_t* defaults = nullptr;
};

class CRawPicture
{
public:
    static void GetDimensions(const wxString& path, int& width, int& height);
    static void GetRawDimensions(const std::string& path, int& width, int& height);
    static int GetFlip(const std::string& path);
    static CRawThumbnailData GetEmbeddedThumbnail(const std::string& path);
    static void WriteBitmapThumbnailAsPpm(const libraw_processed_image_t* image, std::vector<uint8_t>& out);
    // New picture (caller owns): the thumbnail upright, empty but named when
    // the file has none; `isJpeg` set when it came from JPEG bytes.
    static CPicture* LoadThumbnail(const wxString& path, bool& isJpeg);
    static bool LoadPicture(const wxString& path, CPicture* picture);
    // Copies LibRaw's processed image into the picture, upright.
    static bool CopyProcessedImage(LibRaw& processor, CPicture& picture);
};
