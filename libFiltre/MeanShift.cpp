/*
 * Smooths a Lab picture by pulling pixel colours toward the mean of similar pixels nearby, and can
 * then flatten it into regions of one colour. FilterLab splits the picture into the channels
 * member, from which Sample builds scaled samples; MeanOf averages these and ToBytes writes the
 * result back. Segment runs that filter first, splits its result again and flood-fills it. Because
 * Sample reads the channels member and not the picture, a split has to come before any sampling.
 */
#include "libFiltre/MeanShift.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stack>

#include "libUtility/Trace.h"

void CMeanShiftSample::Set(float r, float c, float L, float A, float B)
{
    row = r;
    column = c;
    l = L;
    a = A;
    b = B;
}

void CMeanShiftSample::ToScaled(uchar l8, uchar a8, uchar b8)
{
    // The factor is 100 / 255, so L byte 255 becomes 100, while byte 128 in a or b becomes 0.
    // Colour distances, and with them hr, are measured in these units.
    l = l8 * 0.3921569f;
    a = static_cast<float>(a8) - 128.0f;
    b = static_cast<float>(b8) - 128.0f;
}

void CMeanShiftSample::ToBytes(uchar& l8, uchar& a8, uchar& b8) const
{
    // To the nearest byte: a mean of equal samples can lie a rounding error
    // below them, and truncating would then darken flat areas by one.
    l8 = cv::saturate_cast<uchar>(l * 2.55f);
    // The cast clamps as well as rounds: a = 130 would give 258 and is stored as 255.
    a8 = cv::saturate_cast<uchar>(a + 128.0f);
    b8 = cv::saturate_cast<uchar>(b + 128.0f);
}

void CMeanShiftSample::Add(const CMeanShiftSample& o)
{
    row += o.row;
    column += o.column;
    l += o.l;
    a += o.a;
    b += o.b;
}

void CMeanShiftSample::Scale(float f)
{
    row *= f;
    column *= f;
    l *= f;
    a *= f;
    b *= f;
}

float CMeanShiftSample::ColourDistance(const CMeanShiftSample& o) const
{
    return std::sqrt((l - o.l) * (l - o.l) + (a - o.a) * (a - o.a) + (b - o.b) * (b - o.b));
}

float CMeanShiftSample::SpatialDistance(const CMeanShiftSample& o) const
{
    return std::sqrt((row - o.row) * (row - o.row) + (column - o.column) * (column - o.column));
}

void CMeanShiftSample::Print() const
{
    LUMIVEX_TRACE("%f %f %f %f %f\n", row, column, l, a, b);
}

CMeanShiftSample CMeanShift::Sample(int row, int column) const
{
    CMeanShiftSample s;
    s.row = static_cast<float>(row);
    s.column = static_cast<float>(column);
    s.ToScaled(channels[0].at<uchar>(row, column), channels[1].at<uchar>(row, column),
               channels[2].at<uchar>(row, column));
    return s;
}

CMeanShiftSample CMeanShift::MeanOf(int i, int j, int rows, int cols) const
{
    // The start is inclusive and the end exclusive: with hs = 2, i = 5 reads rows 3 to 6, and i =
    // 0 is clipped to rows 0 and 1. The window stays put during the passes; only the colour
    // compared against moves.
    const int rowStart = std::max(static_cast<int>(i - hs), 0);
    const int rowEnd = std::min(static_cast<int>(i + hs), rows);
    const int colStart = std::max(static_cast<int>(j - hs), 0);
    const int colEnd = std::min(static_cast<int>(j + hs), cols);
    CMeanShiftSample current = Sample(i, j);
    // Starting from the pixel's own sample means that a first pass without a match, as with hr =
    // 0, returns the pixel unchanged.
    CMeanShiftSample mean = current;
    for (int pass = 0; pass < 5; ++pass)
    {
        CMeanShiftSample sum;
        sum.Set(0, 0, 0, 0, 0);
        float count = 0;
        for (int r = rowStart; r < rowEnd; ++r)
        {
            for (int c = colStart; c < colEnd; ++c)
            {
                const CMeanShiftSample p = Sample(r, c);
                if (p.ColourDistance(current) < hr)
                {
                    sum.Add(p);
                    count += 1.0f;
                }
            }
        }
        // A pass that finds nothing near the moved mean keeps the previous
        // mean instead of dividing by zero.
        if (count == 0)
            break;
        // Dividing (rather than scaling by 1 / count) keeps the mean of equal
        // samples equal to them, so flat areas come back unchanged.
        mean.Set(sum.row / count, sum.column / count, sum.l / count, sum.a / count, sum.b / count);
        // One small shift is enough to stop, so a settled colour ends the loop even while the
        // position still moves. In a flat area the first pass already has a colour shift of 0.
        if (mean.ColourDistance(current) <= 0.3f || mean.SpatialDistance(current) <= 0.3f)
            break;
        current = mean;
    }
    return mean;
}

void CMeanShift::FilterLab(cv::Mat& lab)
{
    if (lab.empty() || lab.type() != CV_8UC3)
        return;
    // The split copies the planes, so pixels already overwritten in lab do not influence the means
    // of later ones.
    cv::split(lab, channels);
    for (int i = 0; i < lab.rows; ++i)
    {
        for (int j = 0; j < lab.cols; ++j)
        {
            const CMeanShiftSample mean = MeanOf(i, j, lab.rows, lab.cols);
            cv::Vec3b& p = lab.at<cv::Vec3b>(i, j);
            mean.ToBytes(p[0], p[1], p[2]);
        }
    }
}

void CMeanShift::Segment(cv::Mat& lab)
{
    FilterLab(lab);
    // FilterLab returns without a signal on an unsuitable picture, so the test is repeated before
    // the Vec3b access below.
    if (lab.empty() || lab.type() != CV_8UC3)
        return;
    // Until this second split the channels still hold the unfiltered planes.
    cv::split(lab, channels);
    const int rows = lab.rows;
    const int cols = lab.cols;
    // -1 marks a pixel without a region; other values are indices into means.
    cv::Mat labels(rows, cols, CV_32S, cv::Scalar(-1));
    std::vector<CMeanShiftSample> means;
    static const int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int i = 0; i < rows; ++i)
    {
        for (int j = 0; j < cols; ++j)
        {
            if (labels.at<int>(i, j) >= 0)
                continue;
            const int label = static_cast<int>(means.size());
            labels.at<int>(i, j) = label;
            const CMeanShiftSample seed = Sample(i, j);
            CMeanShiftSample sum;
            // The seed's colour enters the sum here but is counted only after the fill. A seed of
            // L 50 with neighbours 52 and 54 sums to 156, count goes from 2 to 3, and the mean is
            // 52.
            sum.Set(0, 0, seed.l, seed.a, seed.b);
            float count = 0;
            std::stack<cv::Point> pending;
            pending.push(cv::Point(j, i));
            while (!pending.empty())
            {
                const cv::Point p = pending.top();
                pending.pop();
                for (const auto& o : offsets)
                {
                    const int r = p.y + o[0];
                    const int c = p.x + o[1];
                    if (r < 0 || c < 0 || r >= rows || c >= cols || labels.at<int>(r, c) >= 0)
                        continue;
                    const CMeanShiftSample n = Sample(r, c);
                    // Comparing with the seed instead of the adjoining pixel keeps a slow gradient
                    // from chaining into one region: with hr = 5 and L values 50, 53, 56, the
                    // third differs by 6 and stays out.
                    if (n.ColourDistance(seed) >= hr)
                        continue;
                    // Labelling before the push keeps a pixel from being stacked and counted
                    // twice.
                    labels.at<int>(r, c) = label;
                    pending.push(cv::Point(c, r));
                    sum.l += n.l;
                    sum.a += n.a;
                    sum.b += n.b;
                    count += 1.0f;
                }
            }
            count += 1.0f;
            sum.Scale(1.0f / count);
            means.push_back(sum);
        }
    }
    for (int i = 0; i < rows; ++i)
    {
        for (int j = 0; j < cols; ++j)
        {
            cv::Vec3b& p = lab.at<cv::Vec3b>(i, j);
            // The scan above has left no label at -1, so this index is in range.
            means[labels.at<int>(i, j)].ToBytes(p[0], p[1], p[2]);
        }
    }
}
