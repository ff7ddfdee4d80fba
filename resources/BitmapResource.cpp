/*
 * Keeps one picture's pixels, either copied from raw bytes or taken from a CPicture, along with
 * their byte count.
 */
#include "resources/BitmapResource.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"

CBitmapResource::~CBitmapResource()
{
    pixels.release();
}

void CBitmapResource::SetData(int width, int height, const void* bytes, int byteCount)
{
    if (bytes == nullptr || byteCount <= 0 || width <= 0 || height <= 0)
        return;
    // Widened to 64 bits before multiplying: 40000 x 40000 x 4 is 6.4 billion, beyond an int.
    if (static_cast<int64_t>(width) * height * 4 != byteCount)
        return;
    // The inner matrix only borrows the bytes; clone makes the copy.
    pixels = cv::Mat(height, width, CV_8UC4, const_cast<void*>(bytes)).clone();
    size = byteCount;
}

void CBitmapResource::SetPicture(CPicture* picture)
{
    if (picture == nullptr)
        return;
    pixels = picture->GetMatrix();
    size = static_cast<int>(pixels.total() * pixels.elemSize());
}

float CBitmapResource::GetFitRatio(int width, int height) const
{
    return CalculateFitRatio(GetWidth(), GetHeight(), width, height);
}
