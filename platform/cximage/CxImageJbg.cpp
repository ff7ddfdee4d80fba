// JBIG reading over jbigkit: one plane as a 1-bit picture (1 = black),
// several planes merged into 8-bit grey.
#include "platform/cximage/CxImageCodecs.h"

extern "C" {
#include <jbig.h>
}

#include <cstring>

namespace
{

struct MergeTarget
{
    std::vector<uint8_t>* grey;
};

void CollectMerged(unsigned char* start, size_t len, void* file)
{
    auto* t = static_cast<MergeTarget*>(file);
    t->grey->insert(t->grey->end(), start, start + len);
}

}  // namespace

bool CxImage::DecodeJbg(const uint8_t* data, size_t size)
{
    jbg_dec_state s;
    jbg_dec_init(&s);
    // The header's size is only taken up to what a page scan can be.
    jbg_dec_maxsize(&s, 1u << 15, 1u << 15);
    size_t used = 0;
    int result = jbg_dec_in(&s, const_cast<unsigned char*>(data), size, &used);
    if (result != JBG_EOK)
    {
        // JBG_EOK_INTR: the page is larger than the limit, decoding stopped.
        lastError = result == JBG_EOK_INTR ? "JBIG page too large" : jbg_strerror(result);
        jbg_dec_free(&s);
        return false;
    }
    const unsigned long w = jbg_dec_getwidth(&s), h = jbg_dec_getheight(&s);
    const int planes = jbg_dec_getplanes(&s);
    if (w == 0 || h == 0 || uint64_t(w) * h > cximage::kMaxPixels || planes < 1 || planes > 8)
    {
        lastError = "bad JBIG size";
        jbg_dec_free(&s);
        return false;
    }
    jbgPlanes = uint32_t(planes);
    std::vector<std::shared_ptr<CxImage>> decoded;
    auto image = std::make_shared<CxImage>();
    const size_t srcRow = (w + 7) / 8;
    if (planes == 1)
    {
        image->Create(uint32_t(w), uint32_t(h), 1);
        image->SetPaletteColor(0, 255, 255, 255);
        image->SetPaletteColor(1, 0, 0, 0);
        const unsigned char* bitsIn = jbg_dec_getimage(&s, 0);
        for (unsigned long y = 0; y < h; ++y)
            std::memcpy(image->GetBits(uint32_t(h - 1 - y)), bitsIn + y * srcRow, srcRow);
    }
    else
    {
        std::vector<uint8_t> grey;
        MergeTarget target{&grey};
        jbg_dec_merge_planes(&s, 1, CollectMerged, &target);
        if (grey.size() < size_t(w) * h)
        {
            lastError = "damaged JBIG planes";
            jbg_dec_free(&s);
            return false;
        }
        image->Create(uint32_t(w), uint32_t(h), 8);
        // Plane values count black from 0 up; grey runs white to black.
        const int top = (1 << planes) - 1;
        for (int i = 0; i < 256; ++i)
        {
            int v = i > top ? 0 : 255 - i * 255 / top;
            image->SetPaletteColor(uint8_t(i), uint8_t(v), uint8_t(v), uint8_t(v));
        }
        for (unsigned long y = 0; y < h; ++y)
            std::memcpy(image->GetBits(uint32_t(h - 1 - y)), grey.data() + y * w, w);
    }
    jbg_dec_free(&s);
    decoded.push_back(image);
    AdoptFrames(decoded);
    return true;
}
