/*
 * Turns a TIFF compression into FreeImage's writer flag; no choice, the default entry and a value
 * outside the enum all give TIFF_DEFAULT.
 */
#include "libPicture/SaveOptions.h"

#include <FreeImage.h>

namespace Lumivex::Picture
{
int FreeImageTiffFlags(TiffCompression compression)
{
    switch (compression)
    {
    case TiffCompression::Deflate:
        return TIFF_DEFLATE;
    case TiffCompression::Lzw:
        return TIFF_LZW;
    case TiffCompression::Jpeg:
        return TIFF_JPEG;
    case TiffCompression::None:
        return TIFF_NONE;
    case TiffCompression::NotChosen:
    case TiffCompression::WriterDefault:
        break;
    }
    return TIFF_DEFAULT;
}
}
