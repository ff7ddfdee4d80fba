// The rotation-invariant detector's whole cascade over stand-in Caffe
// networks that answer constants: what each stage decides (scores, upright or
// upside down, quarter turns, the remaining angle) must show in the faces.
// Its own program: loading the detector is for the whole process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <opencv2/core.hpp>
#include <wx/filefn.h>
#include <wx/utils.h>

#include "libFiltre/FacePcn.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"

namespace
{
// One named output of a network, with one constant per channel.
struct Output
{
    std::string name;
    std::vector<float> channels;
};

// A network over a square input of `side` whose outputs hold the given
// constants in every cell; cells are 8 pixels apart, one per 24 pixels.
std::string Network(int side, const std::vector<Output>& outputs)
{
    // The average pooling gives the outputs their grid: an input 40 wide under a side of 24 yields
    // (40 - 24) / 8 + 1 = 3 cells. Only the first channel goes on; Silence consumes the rest so
    // that it does not remain as an output of the network.
    std::ostringstream text;
    text
        << "name: \"stand-in\"\ninput: \"data\"\ninput_shape { dim: 1 dim: 3 dim: " << side << " dim: " << side
        << " }\n"
        << "layer { name: \"pool\" type: \"Pooling\" bottom: \"data\" top: \"pool\" pooling_param { pool: AVE "
           "kernel_size: "
        << side << " stride: 8 } }\n"
        << "layer { name: \"slice\" type: \"Slice\" bottom: \"pool\" top: \"base\" top: \"rest\" slice_param { axis: 1 "
           "slice_point: 1 } }\n"
        << "layer { name: \"silence\" type: \"Silence\" bottom: \"rest\" }\n";
    for (const Output& output : outputs)
    {
        std::vector<std::string> parts;
        for (size_t c = 0; c < output.channels.size(); ++c)
        {
            // A single channel takes the output's own name, as no Concat follows to provide it.
            // With more, the parts become cls_prob_0, cls_prob_1 and so on.
            const std::string top = output.channels.size() == 1 ? output.name : output.name + "_" + std::to_string(c);
            // Power computes (shift + scale * x) ^ power. With scale 0 and power 1 the input drops
            // out and the shift remains, whatever the picture holds.
            text << "layer { name: \"" << top << "\" type: \"Power\" bottom: \"base\" top: \"" << top
                 << "\" power_param { power: 1 scale: 0 shift: " << output.channels[c] << " } }\n";
            parts.push_back(top);
        }
        if (parts.size() > 1)
        {
            // Axis 1 is the channel axis, so the parts are joined in the order of the constants.
            text << "layer { name: \"" << output.name << "\" type: \"Concat\"";
            for (const std::string& part : parts)
                text << " bottom: \"" << part << "\"";
            text << " top: \"" << output.name << "\" concat_param { axis: 1 } }\n";
        }
    }
    return text.str();
}

// The defaults pass every stage and describe an upright face, so a test sets only what it varies.
struct Answers
{
    float score1 = 0.9f;
    float upright = 0.9f;  // above 0.5: upright, else upside down
    float score2 = 0.9f;
    // The largest entry decides: the middle one means no quarter turn, the first leads to a face
    // angle of 270 and the last to 90.
    std::vector<float> quarter = {0.1f, 0.8f, 0.1f};
    float score3 = 0.99f;
    float turn = 0.0f;  // times 45 degrees
};

void Write(const wxString& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anything loads it.
    std::ofstream(ConvertToStdString(path)) << text;
}

void LoadStandIns(const Answers& a)
{
    const wxString folder = JoinPath(wxGetHomeDir(), "pcn");
    if (!wxDirExists(folder))
        wxMkdir(folder);
    // None of the layers used has trained weights, so an empty weights file is enough.
    Write(JoinPath(folder, "PCN.caffemodel"), "");
    // Channel 1 carries the face score or the upright score and channel 0 its complement, so that
    // each pair adds up to 1.
    Write(JoinPath(folder, "PCN-1.prototxt"), Network(24, {{"cls_prob", {1 - a.score1, a.score1}},
                                                           {"rotate_cls_prob", {1 - a.upright, a.upright}},
                                                           {"bbox_reg_1", {1.0f, 0.0f, 0.0f}}}));
    Write(JoinPath(folder, "PCN-2.prototxt"), Network(24, {{"cls_prob", {1 - a.score2, a.score2}},
                                                           {"rotate_cls_prob", a.quarter},
                                                           {"bbox_reg_2", {1.0f, 0.0f, 0.0f}}}));
    // The last stage works on squares of 48 instead of 24, and its remaining angle is a single
    // channel.
    Write(JoinPath(folder, "PCN-3.prototxt"), Network(48, {{"cls_prob", {1 - a.score3, a.score3}},
                                                           {"rotate_reg_3", {a.turn}},
                                                           {"bbox_reg_3", {1.0f, 0.0f, 0.0f}}}));
    // Must come after all the files are written. The tests call this repeatedly, so each load has
    // to replace the networks of the one before.
    CFacePcn::LoadModelFrom(folder, false);
}

std::vector<DetectedFace> Detect(const cv::Mat& picture)
{
    std::vector<DetectedFace> faces;
    std::vector<cv::Rect> rects;
    // A fresh object is enough, since the networks were loaded through the class and not through
    // an instance.
    CFacePcn().DetectFace(picture, faces, rects);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(faces.size(), rects.size());
    return faces;
}
}

TEST(FacePcnNetworks, StagesDecideTheAngles)
{
    cv::Mat picture(160, 200, CV_8UC3);
    cv::randu(picture, 0, 256);
    struct Case
    {
        const char* name;
        float upright;
        std::vector<float> quarter;
        float turn;
        int angle;
    };
    // The remaining angle is added or subtracted depending on the turns before it, and the face
    // angle is the window's reversed. With 9 degrees: upright gives 9, so 351; upside down 180 - 9
    // = 171, so 189; the first quarter turn 90 - 9 = 81, so 279. In the last case -90 - 9 = -99
    // gives 99.
    const Case cases[] = {
        {"upright", 0.9f, {0.1f, 0.8f, 0.1f}, 0.0f, 0},
        {"upright, 9 degrees", 0.9f, {0.1f, 0.8f, 0.1f}, 0.2f, 351},
        {"upside down", 0.2f, {0.1f, 0.8f, 0.1f}, 0.0f, 180},
        {"upside down, 9 degrees", 0.2f, {0.1f, 0.8f, 0.1f}, 0.2f, 189},
        {"quarter turn", 0.9f, {0.8f, 0.1f, 0.1f}, 0.0f, 270},
        {"quarter turn, 9 degrees", 0.9f, {0.8f, 0.1f, 0.1f}, 0.2f, 279},
        {"other quarter turn", 0.9f, {0.1f, 0.1f, 0.8f}, 0.0f, 90},
        {"other quarter turn, -9 degrees", 0.2f, {0.1f, 0.1f, 0.8f}, -0.2f, 99},
    };
    for (const Case& c : cases)
    {
        Answers answers;
        answers.upright = c.upright;
        answers.quarter = c.quarter;
        answers.turn = c.turn;
        LoadStandIns(answers);
        // Networks that failed to load would otherwise look like a picture without faces.
        ASSERT_TRUE(CFacePcn::IsLoaded());
        const std::vector<DetectedFace> faces = Detect(picture);
        // With an empty list the loop below would check nothing and the case would pass.
        ASSERT_FALSE(faces.empty()) << c.name;
        for (const DetectedFace& face : faces)
        {
            EXPECT_EQ(face.angle, c.angle) << c.name;
            // The score reported is that of the third stage, 0.99, not the 0.9 of the first two.
            EXPECT_NEAR(face.score, 0.99f, 1e-5) << c.name;
            // Intersecting with the picture must change nothing. This has to stop the test, as
            // cutting a rectangle that sticks out would throw below.
            ASSERT_EQ((face.rect & cv::Rect(0, 0, picture.cols, picture.rows)), face.rect) << c.name;
            ASSERT_FALSE(face.rect.empty()) << c.name;
            EXPECT_EQ(cv::norm(face.crop, picture(face.rect), cv::NORM_INF), 0.0) << c.name;
        }
    }
}

TEST(FacePcnNetworks, EachStageThresholdStopsTheFaces)
{
    cv::Mat picture(120, 120, CV_8UC3, cv::Scalar(80, 90, 100));
    struct Case
    {
        const char* name;
        float score1, score2, score3;
        bool found;
    };
    // The first row sits just above all three thresholds. Each other row puts one score 0.01 lower
    // and the rest well above, so only the named stage can reject the faces.
    const Case cases[] = {{"all pass", 0.37f, 0.43f, 0.95f, true},
                          {"stage 1", 0.36f, 0.9f, 0.99f, false},
                          {"stage 2", 0.9f, 0.42f, 0.99f, false},
                          {"stage 3", 0.9f, 0.9f, 0.94f, false}};
    for (const Case& c : cases)
    {
        Answers answers;
        answers.score1 = c.score1;
        answers.score2 = c.score2;
        answers.score3 = c.score3;
        LoadStandIns(answers);
        EXPECT_EQ(!Detect(picture).empty(), c.found) << c.name;
    }
}

TEST(FacePcnNetworks, SmallAndFourChannelPictures)
{
    LoadStandIns(Answers());
    // Shorter side under 56: no pyramid level at all.
    EXPECT_TRUE(Detect(cv::Mat(55, 300, CV_8UC3, cv::Scalar(1, 2, 3))).empty());
    // The alpha channel is accepted on input, but the crop comes back with three channels.
    cv::Mat bgra(100, 100, CV_8UC4);
    cv::randu(bgra, 0, 256);
    const std::vector<DetectedFace> faces = Detect(bgra);
    ASSERT_FALSE(faces.empty());
    EXPECT_EQ(faces[0].crop.channels(), 3);
}
