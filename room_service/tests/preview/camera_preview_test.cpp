// The class camera in the device settings' preview: the room's input object
// offers its picture as the render source, and the settings dialog's
// preview area paints it while shown (no render target given).

#include "MediaThreadRegistry.h"
#include "avrt/AVObjects.h"
#include "effect_ui/VEManager.h"
#include "helpers/RoomTestRecords.h"
#include "media/AVRTHostObject.h"
#include "media/QZRoomInputAVData.h"
#include "render/RenderSource.h"
#include "testsupport/TestEnv.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Inverts the luma: the preview shows the picture before the frame road.
class InvertingProcess : public IInputFrameProcess
{
public:
    int Init(int, int, int, int) override { return 0; }
    int Process(std::uint8_t* data, int width, int height, int stride, const std::vector<QRect>&,
                int) override
    {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                data[y * stride + x] = std::uint8_t(255 - data[y * stride + x]);
            }
        }
        return 0;
    }
};

class Runtime : public IInputDecorateRuntime
{
public:
    bool Init() override { return true; }
    void Shutdown() override {}
    void ApplyDecorations(const std::string&) override {}
    void Clear() override {}
    bool Shows() const override { return true; }
    IInputFrameProcess* VideoProcess() override { return &m_process; }

private:
    InvertingProcess m_process;
};

class CameraPage : public IVESubUI
{
public:
    QString GetPageName() override { return QStringLiteral("camera"); }
    QString GetSecondText() override { return {}; }
    QString GetThirdText() override { return {}; }
    // The dialog takes the widget into its tab and deletes it with itself.
    QWidget* GetWidget() override { return m_widget; }

private:
    QPointer<QLabel> m_widget = new QLabel;
};

// A grey I420 frame: luma as given, no colour.
std::vector<std::uint8_t> Grey(int width, int height, std::uint8_t luma)
{
    std::vector<std::uint8_t> frame(std::size_t(width) * height * 3 / 2, 128);
    std::fill(frame.begin(), frame.begin() + std::ptrdiff_t(width) * height, luma);
    return frame;
}

int CentreGrey(QWidget* widget)
{
    const QImage shot = widget->grab().toImage();
    return qGreen(shot.pixel(shot.width() / 2, shot.height() / 2));
}

TEST(CameraPreview, TheSettingsPreviewShowsTheClassCameraWhileShownAndOutlivesTheInput)
{
    InputModelMakers makers;
    makers.decorateRuntime = [] { return std::make_unique<Runtime>(); };
    InputModelMakers::Set(makers);
    FakeCourse course{1, 6301};
    MediaThreadRegistry::GetInstance().CreateThread(course.GetCourseKey());
    CAVRTHostObject* host = nullptr;
    ASSERT_TRUE(com::Succeeded(CAVRTHostObject::Create(&host)));
    AVRT::IAVInputData* input = nullptr;
    ASSERT_TRUE(com::Succeeded(host->QueryService(AVRT::SID_AVInputData, com::IidOf<AVRT::IAVInputData>(),
                                                  reinterpret_cast<void**>(&input))));
    auto* object = static_cast<CQZRoomInputAVData*>(input);
    ASSERT_EQ(com::S_OK, object->InitInputAVData(&course));
    EXPECT_TRUE(render::HasRenderSource());

    std::unique_ptr<IVEDialog> dialog(
        IVEManager::instance()->CreateDetectDialog(0, 0, nullptr, "devices", 0));
    ASSERT_TRUE(dialog);
    CameraPage page;
    IVEManager::instance()->AddSubPage(&page, 1);
    QWidget* preview = dialog->GetWidget()->findChild<QWidget*>(QStringLiteral("DeviceDetectPreview"));
    ASSERT_NE(nullptr, preview);

    // Not shown: the input keeps no preview copy.
    auto frame = Grey(64, 48, 180);
    input->OnAvInputData(frame.data(), 64, 48, 64);
    input->OnAvInputData(frame.data(), 64, 48, 64);
    EXPECT_FALSE(object->CurrentFrame());

    dialog->GetWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->GetWidget()));
    const auto feedUntilShown = [&](std::uint8_t luma) {
        return QTest::qWaitFor(
            [&] {
                auto next = Grey(64, 48, luma);
                input->OnAvInputData(next.data(), 64, 48, 64);
                return preview->property("fromSource").toBool() &&
                       std::abs(CentreGrey(preview) - (298 * (luma - 16) + 128) / 256) <= 2;
            },
            testsupport::Patience(5000));
    };
    // The picture as the input has it before its frame road (180, not
    // inverted), converted from I420.
    EXPECT_TRUE(feedUntilShown(180)) << CentreGrey(preview);
    EXPECT_TRUE(feedUntilShown(60)) << CentreGrey(preview);
    EXPECT_GT(preview->property("framesPainted").toULongLong(), 0u);

    // Hidden: the input stops its copies.
    dialog->GetWidget()->hide();
    EXPECT_FALSE(object->CurrentFrame());

    // The input goes while the dialog stays: the preview is left without a
    // source and shows again without one.
    object->UninitInputAVData();
    static_cast<AVRT::IAVRuntimeHost*>(host)->Release();
    input->Release();
    EXPECT_FALSE(render::HasRenderSource());
    dialog->GetWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->GetWidget()));
    EXPECT_FALSE(render::RenderSourceFrame());
    dialog.reset();
    InputModelMakers::Set({});
    MediaThreadRegistry::GetInstance().ReleaseThread(course.GetCourseKey());
}

} // namespace
