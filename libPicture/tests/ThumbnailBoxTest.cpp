// The thumbnail box seen by a worker thread before the UI thread has asked
// for it itself: the grid's loaders are the first to make thumbnails. Its own
// program, so that nothing on the UI thread has asked earlier (1920 x 1080
// screen: box 480 x 270).
#include <gtest/gtest.h>

#include <thread>

#include "libPicture/LibPicture.h"

using Lumivex::Picture::CLibPicture;

TEST(ThumbnailBox, WorkerAskingFirstGetsTheScreenBox)
{
    int width = 0;
    int height = 0;
    std::thread worker([&] { CLibPicture::GetThumbnailBox(width, height); });
    worker.join();
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 270);
}
