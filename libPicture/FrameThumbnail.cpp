#include "libPicture/FrameThumbnail.h"

#include "libUtility/Picture.h"

wxImage ConvertMatToWxImage(const cv::Mat& matrix)
{
    const int channels = matrix.channels();
    if (matrix.empty() || matrix.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4))
        return wxImage();
    // The picture container already turns its matrix into an RGB wxImage.
    CPicture picture;
    picture.SetMatrix(matrix);
    return picture.GetwxImage();
}

wxImage* ConvertMatToNewWxImage(const cv::Mat& matrix)
{
    return new wxImage(ConvertMatToWxImage(matrix));
}
