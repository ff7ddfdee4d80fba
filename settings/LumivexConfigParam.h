/*
 * Keeps the settings in memory as plain fields and exchanges them with an XML file through the
 * base class. A caller opens a path, the values found there replace the defaults, getters and
 * setters then work on the fields, and a save writes them back. The second class hands one such
 * object to the whole process, and its first initialization has to come before anyone asks for
 * that object. OpenCL support is the one value that can wait: a function left here finds it at the
 * first read that needs the answer.
 */
#pragma once
// The settings both programs share, file "Lumivex/Lumivex.config" in the
// per-user folder.
#include "settings/ConfigParam.h"

#include <functional>
#include <memory>
#include <mutex>

// The inline setters store what they are given: none checks a range or touches the file, so a
// change outlives the process only if a save follows. Switches are kept as int, and the bool
// getters take any non-zero number as true, so a stored OpenCLSupport of 2 reads as true.
class CLumivexConfigParam : public CConfigParam
{
public:
    CLumivexConfigParam();
    ~CLumivexConfigParam() override;

    // A key the file lacks leaves its field as it was, so opening a second file on the same object
    // keeps the values that only the first one held.
    void ReadParameters() override;
    void WriteParameters() override;

    // ImageLibrary
    void SetImageLibrary(const int& value) { numLibraryPicture = value; }
    int GetOpenCLNumIndex() const { return openCLNumIndex; }
    void SetOpenCLNumIndex(const int& value) { openCLNumIndex = value; }
    wxString GetOpenCLPlatformName() const { return openCLPlatformName; }
    void SetOpenCLPlatformName(const wxString& value) { openCLPlatformName = value; }
    int GetLoadFromBinaries() const { return loadFromBinaries; }
    void SetLoadFromBinaries(const int& value) { loadFromBinaries = value; }
    int GetNumInterpolation() const { return numInterpolation; }
    void SetNumInterpolation(const int& value) { numInterpolation = value; }
    // May have to run the function left by DecideOpenCLSupportWhenRead, so the first call can be
    // slow. Code that can do without the answer asks GetOpenCLSupportIfDecided instead.
    bool GetOpenCLSupport() const;
    void SetOpenCLSupport(const int& value);
    // The value is found by `decide` when it is first read (asking the
    // machine starts the OpenCL runtime, which a start need not pay for);
    // a value set before that stands instead.
    void DecideOpenCLSupportWhenRead(std::function<int()> decide);
    // The value without deciding it: false while the decision waits for a
    // reader that needs OpenCL (drawing a page with no effect does not).
    bool GetOpenCLSupportIfDecided() const;
    bool GetOpenCLOpenGLInteropSupport() const { return openCLOpenGLInteropSupport != 0; }
    void SetOpenCLOpenGLInteropSupport(const int& value) { openCLOpenGLInteropSupport = value; }
    int GetDetectOrientation() const { return detectOrientation; }
    void SetDetectOrientation(const int& value) { detectOrientation = value; }
    bool GetAutoContrast() const { return autoContrast != 0; }
    void SetAutoContrast(const int& value) { autoContrast = value; }
    int GetOpenCLFaceSupport() const { return openCLFaceSupport; }
    void SetOpenCLFaceSupport(const int& value) { openCLFaceSupport = value; }
    bool GetUseSuperResolution() const { return useSuperResolution != 0; }
    void SetUseSuperResolution(const int& value) { useSuperResolution = value; }
    int GetNumSuperResolution() const { return numSuperResolution; }
    void SetNumSuperResolution(const int& value) { numSuperResolution = value; }

    // VideoLibrary
    int GetVideoLibrary() const { return numLibraryVideo; }
    void SetVideoLibrary(const int& value) { numLibraryVideo = value; }
    wxString GetHardwareDecoder() const { return hardwareDecoder; }
    void SetHardwareDecoder(const wxString& value) { hardwareDecoder = value; }
    wxString GetHardwareEncoder() const { return hardwareEncoder; }
    void SetHardwareEncoder(const wxString& value) { hardwareEncoder = value; }
    int GetSoundVolume() const { return soundVolume; }
    void SetSoundVolume(const int& value) { soundVolume = value; }

    // EffectLibrary
    int GetEffectLibrary() const { return numLibraryEffect; }
    void SetEffectLibrary(const int& value) { numLibraryEffect = value; }
    // Stored values below 300 read as 0.
    int GetNumEffect() const { return numEffect < 300 ? 0 : numEffect; }
    // Keeps the number as given; only the getter filters it. After 299 the getter gives 0, after
    // 300 it gives 300.
    void SetNumEffect(const int& value) { numEffect = value; }
    int GetNbProcessThumbnail() const { return nbProcessThumbnail; }
    void SetNbProcessThumbnail(const int& value) { nbProcessThumbnail = value; }
    int GetNbProcessExif() const { return nbProcessExif; }
    void SetNbProcessExif(const int& value) { nbProcessExif = value; }
    int GetNbProcessFace() const { return nbProcessFace; }
    void SetNbProcessFace(const int& value) { nbProcessFace = value; }
    int GetGpsFileByMinute() const { return gpsFileByMinute; }
    int GetVideoFaceDetection() const { return videoFaceDetection; }
    void SetVideoFaceDetection(const int& value) { videoFaceDetection = value; }
    int GetFaceDetection() const { return faceDetection; }
    void SetFaceDetection(const int& value) { faceDetection = value; }
    bool GetFastFaceDetection() const { return fastFaceDetection != 0; }
    void SetFastFaceDetection(const int& value) { fastFaceDetection = value; }

    // Database
    bool GetDatabaseInMemory() const { return inMemory != 0; }
    void SetDatabaseInMemory(const int& value) { inMemory = value; }
    int GetLanguage() const { return language; }
    void SetLanguage(const int& value) { language = value; }

    // Diaporama
    int GetDiaporamaTime() const { return diaporamaTime; }
    void SetDiaporamaTime(const int& value) { diaporamaTime = value; }
    int GetDiaporamaEffect() const { return diaporamaEffect; }
    void SetDiaporamaEffect(const int& value) { diaporamaEffect = value; }
    bool GetDiaporamaFullscreen() const { return diaporamaFullscreen != 0; }
    void SetDiaporamaFullscreen(const int& value) { diaporamaFullscreen = value; }
    wxString GetMusicDiaporama() const { return musicDiaporama; }
    void SetMusicDiaporama(const wxString& value) { musicDiaporama = value; }

    // Geolocalisation
    wxString GetGeolocalisationUrl() const { return url; }

    // Thumbnail
    int GetThumbnailQuality() const { return thumbnailQuality; }
    void SetThumbnailQuality(const int& value) { thumbnailQuality = value; }
    int GetIconeCache() const { return iconeCache; }
    void SetIconeCache(const int& value) { iconeCache = value; }
    int GetFacePictureSize() const { return facePictureSize; }
    void SetFacePictureSize(const int& value) { facePictureSize = value; }
    int GetBufferCache() const { return bufferCache; }
    void SetBufferCache(const int& value) { bufferCache = value; }

    // Icon
    float GetIconSizeRatio() const { return ratio; }
    void SetIconSizeRatio(const float& value) { ratio = value; }

    // Window
    int GetWindowMode() const { return windowMode; }
    void SetWindowMode(const int& value) { windowMode = value; }

private:
    // Every stored key, by section, in file order.
    std::vector<Section> Sections();

    int facePictureSize = 0;
    // Has a setter but no getter: the number leaves the object only through the file, where it is
    // saved as NumLibrary.
    int numLibraryPicture = 2;
    int numLibraryEffect = 0;
    int numLibraryVideo = 0;
    int numEffect = 0;
    int openCLNumIndex = 0;
    int language = 1;
    int numInterpolation = 0;
    int detectOrientation = 0;
    int diaporamaTime = 3;
    int diaporamaEffect = 400;
    int diaporamaFullscreen = 1;
    int thumbnailQuality = 1;
    int iconeCache = 1;
    // Saved with six decimals, so the default is written as 1.000000. Reading takes a point as the
    // decimal sign: 1.5 is read whole, while 1,5 stops at the comma and gives 1.
    float ratio = 1.0f;
    wxString openCLPlatformName;
    // Has no setter, so callers can read it but not change it. A settings object with no file
    // behind it still gives a non-empty address, although the field itself starts empty here.
    wxString url;
    int inMemory = 0;
    int nbProcessThumbnail = 1;
    int nbProcessExif = 1;
    int nbProcessFace = 1;
    // Has no setter: callers can read it but not change it.
    int gpsFileByMinute = 60;
    int loadFromBinaries = 0;
    int openCLSupport = 0;
    // A mutex cannot be copied, so these members sit behind a shared pointer instead of in the
    // settings object itself. A copy of the pointer leads to the same pending decision, not to a
    // second one.
    struct PendingDecision
    {
        std::mutex deciding;
        std::mutex lock;
        // Starts empty. Calling an empty std::function throws std::bad_function_call, so it has to
        // be tested before it is called.
        std::function<int()> decide;
    };
    // Created with the object, so there is a mutex to lock from the start. Const getters can lock
    // it and change what it points to, because the constness of the object does not reach through
    // the pointer.
    std::shared_ptr<PendingDecision> openCLDecision = std::make_shared<PendingDecision>();
    int openCLOpenGLInteropSupport = 0;
    int openCLFaceSupport = 0;
    int autoContrast = 0;
    int soundVolume = 100;
    int numSuperResolution = 0;
    int useSuperResolution = 0;
    int windowMode = 0;
    int videoFaceDetection = 0;
    int faceDetection = 0;
    int fastFaceDetection = 1;
    // An object that has read no file reports "none" for both the decoder and the encoder. An
    // empty element in the file is different: it gives the empty string.
    wxString hardwareDecoder;
    wxString hardwareEncoder;
    wxString musicDiaporama;
    int bufferCache = 100;
};

// Publishes the one program settings object of the process.
class CConfigParamInit
{
public:
    // Everything here is static, so no instance can be made.
    CConfigParamInit() = delete;
    // First call only: publishes settings, then reads the settings file into it.
    static void Initialize(CLumivexConfigParam* settings);
    static bool ConfigFileExists();
    // Null until the first Initialize, so callers that may run before it must test the result.
    static CLumivexConfigParam* GetConfigParam();
    // Path of the settings file in the per-user folder.
    static wxString GetConfigFilePath();

private:
    // A plain pointer to an object the caller made, which can even be a local variable. That
    // object must live as long as anyone may still read it here.
    static CLumivexConfigParam* configParam;
};
