/*
 * Makes thumbnails of PDF pages that are nothing but one full-page JPEG by decoding that JPEG
 * directly, without rendering the page. A constructor opens the file with qpdf and either walks
 * the page tree or takes a list made earlier by ReadPageList. Thumbnail then tests the page:
 * ContentReader follows its drawing operators, Harmless judges its graphics states, and the
 * picture's own dictionary must be plain. DecodeScaled does the decoding. Whatever does not fit
 * gives false, and the page is left to poppler.
 */
#include "libPicture/ScannedPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <turbojpeg.h>

#include "libUtility/utility.h"

namespace Lumivex::Picture
{
namespace
{
// The content stream's operators as far as a scanned page needs them: the
// graphics state's matrix through q, Q and cm, and the one picture drawn.
class ContentReader : public QPDFObjectHandle::ParserCallbacks
{
public:
    // Operands come before their operator in a content stream, so they are gathered until one
    // arrives. Once plain is false it stays so, and the rest of the stream is ignored.
    void handleObject(QPDFObjectHandle object) override
    {
        if (!plain)
            return;
        if (!object.isOperator())
        {
            operands.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q")
            saved.push_back(matrix);
        else if (op == "Q")
        {
            // A Q without its q: the stream is malformed, and the matrix can no longer be relied
            // on.
            if (saved.empty())
                plain = false;
            else
            {
                matrix = saved.back();
                saved.pop_back();
            }
        }
        else if (op == "cm" && operands.size() == 6)
        {
            double m[6];
            for (int i = 0; i < 6; ++i)
            {
                if (!operands[static_cast<size_t>(i)].getValueAsNumber(m[i]))
                    plain = false;
            }
            // The new matrix applies before the current one.
            const std::vector<double> c = matrix;
            // With the current matrix 2 0 0 2 10 20, the operands 3 0 0 3 5 5 give 6 0 0 6 20 30:
            // the new offset is scaled by 2 before the old one is added.
            matrix = {m[0] * c[0] + m[1] * c[2], m[0] * c[1] + m[1] * c[3],        m[2] * c[0] + m[3] * c[2],
                      m[2] * c[1] + m[3] * c[3], m[4] * c[0] + m[5] * c[2] + c[4], m[4] * c[1] + m[5] * c[3] + c[5]};
        }
        else if (op == "Do" && operands.size() == 1 && operands[0].isName() && name.empty())
        {
            // The matrix is kept as it is at this moment, since a later Q or cm changes it. A
            // second Do finds name filled, falls through to the last branch and ends plain.
            name = operands[0].getName();
            drawnWith = matrix;
        }
        // A clip (a rectangle, W, n) draws nothing; the caller checks that
        // its rectangles hold the whole page.
        else if (op == "re" && operands.size() == 4 && matrix[1] == 0.0 && matrix[2] == 0.0)
        {
            double r[4];
            for (int i = 0; i < 4; ++i)
            {
                if (!operands[static_cast<size_t>(i)].getValueAsNumber(r[i]))
                    plain = false;
            }
            const double x0 = matrix[0] * r[0] + matrix[4];
            const double x1 = matrix[0] * (r[0] + r[2]) + matrix[4];
            const double y0 = matrix[3] * r[1] + matrix[5];
            const double y1 = matrix[3] * (r[1] + r[3]) + matrix[5];
            // Sorted, because a rectangle may have a negative width or height: 0 792 612 -792
            // gives 0, 0, 612, 792. Under a turned or skewed matrix the branch is not taken, and
            // the page is not plain.
            clips.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
        }
        else if (op == "W" || op == "W*" || op == "n")
        {
        }
        // Graphics states are checked by the caller (cairo sets full opacity).
        else if (op == "gs" && operands.size() == 1 && operands[0].isName())
            states.push_back(operands[0].getName());
        else
            plain = false;
        // Operands belong to one operator and must not reach the next.
        operands.clear();
    }
    void handleEOF() override {}

    bool plain = true;
    std::string name;
    // The identity, in PDF's order: four factors, then the offset.
    std::vector<double> matrix = {1, 0, 0, 1, 0, 0};
    std::vector<double> drawnWith;
    // Left, bottom, right, top in the page's space.
    std::vector<std::vector<double>> clips;
    std::vector<std::string> states;

private:
    std::vector<std::vector<double>> saved;
    std::vector<QPDFObjectHandle> operands;
};

// A graphics state that changes nothing of how a picture is drawn: full
// opacity, the normal blend, no soft mask.
bool Harmless(QPDFObjectHandle state)
{
    // Works as a list of what is allowed: a key not named below refuses the state, so an effect
    // unknown here sends the page to the full renderer. An empty dictionary passes.
    if (!state.isDictionary())
        return false;
    for (const std::string& key : state.getKeys())
    {
        QPDFObjectHandle value = state.getKey(key);
        double number = 0.0;
        if (key == "/Type")
            continue;
        if (key == "/CA" || key == "/ca")
        {
            if (!value.getValueAsNumber(number) || number != 1.0)
                return false;
        }
        else if (key == "/BM")
        {
            if (!value.isNameAndEquals("/Normal") && !value.isNameAndEquals("/Compatible"))
                return false;
        }
        else if (key == "/SMask")
        {
            if (!value.isNameAndEquals("/None"))
                return false;
        }
        else
            return false;
    }
    return true;
}

bool Near(double a, double b)
{
    // Half a unit of the page's space, for producers that round: 611.7 matches a box of 612, 611
    // does not.
    return std::fabs(a - b) <= 0.5;
}

// The JPEG decoded at the smallest libjpeg-turbo scale that is at least
// the wanted size on both sides, then resized to it exactly; RGB rows.
bool DecodeScaled(const unsigned char* data, size_t size, int width, int height, int turns, cv::Mat& rgb)
{
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr)
        return false;
    bool done = false;
    int jpegWidth = 0;
    int jpegHeight = 0;
    int subsampling = 0;
    int colourspace = 0;
    // CMYK and YCCK pictures are refused here, since they are not converted to RGB by this path.
    if (tjDecompressHeader3(decoder, data, static_cast<unsigned long>(size), &jpegWidth, &jpegHeight, &subsampling,
                            &colourspace) == 0 &&
        (colourspace == TJCS_YCbCr || colourspace == TJCS_RGB || colourspace == TJCS_GRAY) && jpegWidth > 0 &&
        jpegHeight > 0)
    {
        // The picture's sides before the page's turn.
        const int wantWide = turns % 2 == 0 ? width : height;
        const int wantHigh = turns % 2 == 0 ? height : width;
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        // The search starts at full size and takes smaller areas only, so a factor that enlarges
        // is not chosen. A JPEG of 1600 by 1200 for 200 by 150 is decoded at 1/8. One smaller than
        // the thumbnail is decoded whole and enlarged by the resize.
        int bestWidth = jpegWidth;
        int bestHeight = jpegHeight;
        for (int i = 0; factors != nullptr && i < count; ++i)
        {
            const int w = TJSCALED(jpegWidth, factors[i]);
            const int h = TJSCALED(jpegHeight, factors[i]);
            if (w >= wantWide && h >= wantHigh && static_cast<long>(w) * h < static_cast<long>(bestWidth) * bestHeight)
            {
                bestWidth = w;
                bestHeight = h;
            }
        }
        cv::Mat decoded(bestHeight, bestWidth, CV_8UC3);
        // The pitch of 0 means rows without padding, which is how a newly made matrix lays them
        // out.
        if (tjDecompress2(decoder, data, static_cast<unsigned long>(size), decoded.data, bestWidth, 0, bestHeight,
                          TJPF_RGB, TJFLAG_ACCURATEDCT) == 0)
        {
            if (turns == 1)
                cv::rotate(decoded, decoded, cv::ROTATE_90_CLOCKWISE);
            else if (turns == 2)
                cv::rotate(decoded, decoded, cv::ROTATE_180);
            else if (turns == 3)
                cv::rotate(decoded, decoded, cv::ROTATE_90_COUNTERCLOCKWISE);
            // Runs after the turn, so width and height are the thumbnail's own here.
            cv::resize(decoded, rgb, cv::Size(width, height), 0, 0, cv::INTER_AREA);
            done = true;
        }
    }
    tjDestroy(decoder);
    return done;
}
}

struct CScannedPages::Document
{
    // Declared before pages and so destroyed after them: the page helpers refer to objects of this
    // file.
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    // When set, it takes the place of pages, which stays empty.
    std::shared_ptr<const PageList> list;

    int Count() const { return list ? static_cast<int>(list->pages.size()) : static_cast<int>(pages.size()); }
    // Null when the list names no page object of the file (one qpdf made
    // while repairing a page tree).
    std::unique_ptr<QPDFPageObjectHelper> Page(int index)
    {
        // The index is not checked here; Thumbnail compares it with Count first.
        if (!list)
            return std::make_unique<QPDFPageObjectHelper>(pages[static_cast<size_t>(index)]);
        // An object number and a generation find the page directly, without walking the page tree.
        const auto& [number, generation] = list->pages[static_cast<size_t>(index)];
        QPDFObjectHandle page = pdf.getObject(number, generation);
        if (!page.isDictionary() || !page.getKey("/Type").isNameAndEquals("/Page"))
            return nullptr;
        return std::make_unique<QPDFPageObjectHelper>(page);
    }
};

// Reads the pages' object numbers once, so that later readers of the same file can skip the page
// tree. Plain numbers do not depend on the QPDF they came from, which ends with this function.
// Null when the file cannot be read.
std::shared_ptr<const CScannedPages::PageList> CScannedPages::ReadPageList(const wxString& fileName)
{
    try
    {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(ConvertToUTF8(fileName).c_str());
        auto list = std::make_shared<PageList>();
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        {
            const QPDFObjGen id = page.getObjectHandle().getObjGen();
            list->pages.emplace_back(id.getObj(), id.getGen());
        }
        return list;
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

// Opens the file with a list from ReadPageList, which must have been made from this same file. A
// null list or a file that cannot be read leaves document empty, and Thumbnail then gives false
// for every page.
CScannedPages::CScannedPages(const wxString& fileName, std::shared_ptr<const PageList> list)
{
    if (!list)
        return;
    try
    {
        auto read = std::make_unique<Document>();
        read->pdf.setSuppressWarnings(true);
        read->pdf.processFile(ConvertToUTF8(fileName).c_str());
        read->list = std::move(list);
        document = std::move(read);
    }
    catch (const std::exception&)
    {
    }
}

CScannedPages::CScannedPages(const wxString& fileName)
{
    try
    {
        auto read = std::make_unique<Document>();
        read->pdf.setSuppressWarnings(true);
        read->pdf.processFile(ConvertToUTF8(fileName).c_str());
        read->pages = QPDFPageDocumentHelper(read->pdf).getAllPages();
        // Assigned only once everything has been read, so a failure half-way leaves no partly
        // filled document.
        document = std::move(read);
    }
    catch (const std::exception&)
    {
        // Not for us: poppler renders (or reports) every page.
    }
}

CScannedPages::~CScannedPages() = default;

// Gives the page at exactly width by height, or false when it is not a plain scan. The picture is
// changed on success only. The tests on dictionaries and operators come first, the costly decoding
// last.
bool CScannedPages::Thumbnail(int index, int width, int height, wxImage& picture)
{
    if (!document || index < 0 || index >= document->Count() || width < 1 || height < 1)
        return false;
    try
    {
        const std::unique_ptr<QPDFPageObjectHelper> shown = document->Page(index);
        if (!shown)
            return false;
        QPDFPageObjectHelper& page = *shown;
        QPDFObjectHandle dictionary = page.getObjectHandle();
        // Annotations may draw over the picture. A page group (cairo writes
        // one on every page) changes nothing of one opaque picture.
        if (dictionary.hasKey("/Annots"))
            return false;
        long long rotate = 0;
        QPDFObjectHandle rotation = dictionary.getKey("/Rotate");
        if (rotation.isInteger())
            rotate = rotation.getIntValue();
        // Brings negative and large angles into 0 to 270: -90 becomes 270, 450 becomes 90. The
        // inner sum is needed because % keeps the sign in C++.
        rotate = ((rotate % 360) + 360) % 360;
        if (rotate % 90 != 0)
            return false;
        const QPDFObjectHandle::Rectangle box = page.getCropBox(true).getArrayAsRectangle();

        ContentReader content;
        page.parseContents(&content);
        if (!content.plain || content.name.empty() || content.drawnWith.size() != 6)
            return false;
        // PDF draws a picture into a unit square, so the matrix holds its width and height in m[0]
        // and m[3] and its lower left corner in m[4] and m[5]. 612 0 0 792 0 0 fills a box of 612
        // by 792.
        const std::vector<double>& m = content.drawnWith;
        // Upright, unflipped, covering the page's box exactly.
        if (m[1] != 0.0 || m[2] != 0.0 || m[0] <= 0.0 || m[3] <= 0.0 || !Near(m[4], box.llx) || !Near(m[5], box.lly) ||
            !Near(m[4] + m[0], box.urx) || !Near(m[5] + m[3], box.ury))
            return false;

        // A rectangle that cuts more than half a unit off the page would hide part of the picture,
        // which the direct decoding would show.
        for (const std::vector<double>& clip : content.clips)
        {
            if (clip[0] > box.llx + 0.5 || clip[1] > box.lly + 0.5 || clip[2] < box.urx - 0.5 ||
                clip[3] < box.ury - 0.5)
                return false;
        }

        if (!content.states.empty())
        {
            QPDFObjectHandle resources = page.getAttribute("/Resources", false);
            QPDFObjectHandle states = resources.isDictionary() ? resources.getKey("/ExtGState") : QPDFObjectHandle();
            // A name that the resources do not define gives a null object, which Harmless refuses.
            for (const std::string& name : content.states)
            {
                if (!states.isDictionary() || !Harmless(states.getKey(name)))
                    return false;
            }
        }

        QPDFObjectHandle image = page.getImages()[content.name];
        if (!image.isStream())
            return false;
        QPDFObjectHandle info = image.getDict();
        QPDFObjectHandle filter = info.getKey("/Filter");
        // An array with one filter means the same as the bare name. A longer chain stays an array
        // and fails the next test, because its bytes are not a JPEG yet.
        if (filter.isArray() && filter.getArrayNItems() == 1)
            filter = filter.getArrayItem(0);
        // Masks and a Decode array change how the samples look on the page, which a plain JPEG
        // decoder knows nothing of.
        if (!filter.isNameAndEquals("/DCTDecode") || info.hasKey("/SMask") || info.hasKey("/Mask") ||
            info.hasKey("/Decode") || info.getKey("/ImageMask").isBool() ||
            !info.getKey("/BitsPerComponent").isInteger() || info.getKey("/BitsPerComponent").getIntValue() != 8)
            return false;
        QPDFObjectHandle space = info.getKey("/ColorSpace");
        // Other colour spaces, such as ICC profiles, would need a conversion that is not made
        // here.
        if (!space.isNameAndEquals("/DeviceRGB") && !space.isNameAndEquals("/DeviceGray"))
            return false;

        // The raw bytes, since with DCTDecode as the only filter they are the JPEG itself.
        std::shared_ptr<Buffer> jpeg = image.getRawStreamData();
        cv::Mat rgb;
        if (!jpeg ||
            !DecodeScaled(jpeg->getBuffer(), jpeg->getSize(), width, height, static_cast<int>(rotate / 90), rgb))
            return false;
        // Not cleared first, because the copy below fills every byte.
        wxImage result(width, height, false);
        if (!result.IsOk())
            return false;
        // Both sides hold packed RGB rows, so one copy does: 200 by 150 is 90000 bytes.
        std::copy(rgb.data, rgb.data + static_cast<size_t>(width) * height * 3, result.GetData());
        picture = result;
        return true;
    }
    catch (const std::exception&)
    {
        // Errors from qpdf and OpenCV end here: a damaged page is one more that this path does not
        // draw.
        return false;
    }
}
}
