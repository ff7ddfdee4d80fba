#pragma once
// A start-up step of the test environment (TestEnvironment.h) for tests that
// link the picture library: its codec libraries (FreeImage, libde265) set up
// as in the programs. Header only, compiled by the test that links it.
#include "libPicture/LibPicture.h"
#include "tests/guiharness/TestEnvironment.h"

namespace Lumivex::Test
{
inline bool AskPictureCodecs()
{
    return AskStep(
        "picture codecs",
        [] {
            Lumivex::Picture::CLibPicture::InitFreeImage();
            Lumivex::Picture::CLibPicture::InitDe265();
        },
        [] {
            Lumivex::Picture::CLibPicture::UninitDe265();
            Lumivex::Picture::CLibPicture::UninitFreeImage();
        });
}
}
