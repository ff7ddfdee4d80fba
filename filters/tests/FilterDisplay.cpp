#include "filters/tests/FilterDisplay.h"

#include "libUtility/Picture.h"
#include "libWindow/BitmapWnd3D.h"
#include "libWindow/tests/GuiTest.h"
#include "settings/LumivexConfigParam.h"

#include <opencv2/imgproc.hpp>

namespace filtertest
{
    CLumivexConfigParam& Settings()
    {
        static CLumivexConfigParam* settings = [] {
            auto* made = new CLumivexConfigParam();
            CConfigParamInit::Initialize(made);
            return made;
        }();
        return *settings;
    }

    CViewRender::CViewRender() : CBitmapWndRender(nullptr, wxID_ANY, CThemeBitmapWindow())
    {
    }

    int CViewRender::AfterInterpolation(int&, int&)
    {
        if (onView)
            onView(*this);
        return 0;
    }

    PictureDisplay::PictureDisplay(CPicture* picture, bool openCL, const wxSize& size)
    {
        Settings().SetOpenCLSupport(openCL ? 1 : 0);
        frame = LumivexTest::MakeFrame(size.x, size.y);
        canvas = new Lumivex::Window::CBitmapWnd3D(frame, wxID_ANY);
        canvas->SetSize(frame->GetClientSize());
        render = new CViewRender();
        canvas->SetRenderInterface(render);
        render->SetBitmap(picture);
        LumivexTest::RunUntil([this] { return render->GetFiltreEffet() != nullptr && render->paints > 0; }, 10000);
    }

    PictureDisplay::~PictureDisplay()
    {
        // Paints while the frame goes must not reach the test's callback.
        render->onView = nullptr;
        frame->Destroy();
        LumivexTest::RunFor(20);
        delete render;
    }

    bool PictureDisplay::Paint()
    {
        const int before = render->paints;
        canvas->Refresh(false);
        return LumivexTest::RunUntil([this, before] { return render->paints > before; }, 10000);
    }

    cv::Mat MarkedScene(int width, int height)
    {
        cv::Mat scene(height, width, CV_8UC3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                scene.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(40 + 150 * x / width),
                                                      static_cast<uchar>(60 + 120 * y / height),
                                                      static_cast<uchar>(90 + (x + y) % 50));
        cv::rectangle(scene, cv::Rect(0, 0, width / 5, height / 5), cv::Scalar(0, 0, 255), cv::FILLED);
        cv::rectangle(scene, cv::Rect(width - width / 6, height - height / 6, width / 6, height / 6),
                      cv::Scalar(0, 255, 0), cv::FILLED);
        return scene;
    }

    cv::Mat Bgr(const cv::Mat& picture)
    {
        cv::Mat out;
        if (picture.channels() == 4)
            cv::cvtColor(picture, out, cv::COLOR_BGRA2BGR);
        else
            out = picture.clone();
        return out;
    }

    int MaxDifference(const cv::Mat& a, const cv::Mat& b)
    {
        const cv::Mat x = Bgr(a), y = Bgr(b);
        if (x.size() != y.size() || x.type() != y.type())
            return 256;
        if (x.empty())
            return 0;
        return static_cast<int>(cv::norm(x, y, cv::NORM_INF));
    }
}
