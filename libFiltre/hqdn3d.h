#pragma once
// Spatial and temporal low-pass denoiser of one 8-bit plane in 8.8 fixed
// point (the hqdn3d method); a BGR picture is denoised on its luma only. The
// previous frame is kept, so successive frames are filtered in time.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

class CHqdn3d
{
public:
    // The temporal strength is temporalReference x spatial / spatialReference.
    CHqdn3d(const int& width, const int& height, const double& spatial, const double& temporalReference,
            const double& spatialReference);
    ~CHqdn3d() = default;

    void UpdateParameter(const int& width, const int& height, const double& spatial, const double& temporalReference,
                         const double& spatialReference);
    // picture: 8-bit BGR of the size the object was made for; returns 0.
    int ApplyDenoise(cv::Mat& picture);
    // Returns the object's own output plane, valid until the next call.
    const uchar* ApplyDenoisePlane(uchar* plane, const int& width, const int& height);

    static void BuildTable(int16_t* table, double strength);

private:
    static double TemporalStrength(const double& spatial, const double& temporalReference,
                                   const double& spatialReference);
    void Allocate();
    void Denoise(const uchar* input, uchar* output, int width, int height);

    int16_t spatialCoefs[8192];
    int16_t temporalCoefs[8192];
    int height = 0;
    int width = 0;
    std::vector<uint16_t> previousFrame;
    std::vector<uchar> outputPlane;
    std::vector<uint16_t> previousLine;
    std::vector<uchar> inputPlane;
    double spatialStrength = 0;
    double temporalStrength = 0;
    bool hasHistory = false;
};
