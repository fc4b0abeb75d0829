#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QtGui/qwindowdefs.h>
#include <atomic>
#include <memory>

namespace capture_detail {
class XcbLink;
struct ScreenFacts;
} // namespace capture_detail
#include <cstddef>

// Older standalone capture with the same operations as the capture family
// (not derived from it): with the cursor flag set it takes the whole client
// area with the pointer, without it the capture rectangle alone.
class DCObj : public QObject
{
    Q_OBJECT
public:
    explicit DCObj(QObject* parent = nullptr);
    ~DCObj() override;

    void Init(const WId& window, const int& dstW, const int& dstH);
    void UnInit();
    bool GetWndData(int cursorFlag, unsigned char* data, size_t dataLen);
    void SetCaptureRect(const int& x, const int& y, const int& w, const int& h);

    QSize ClientSize() const { return QSize(winWidth_, winHeight_); }

    static std::atomic<int> print_num_;

private:
    void InitDC();
    void UnInitDC();
    void ValidRgbPtrBuffer(unsigned char*& buffer, size_t length);

    WId window_ = 0;
    int dstW_ = 640;
    int dstH_ = 480;
    bool initialised_ = false;
    QImage canvas_;
    int winWidth_ = 0;
    int winHeight_ = 0;
    size_t spareCapacity_ = 0;
    std::unique_ptr<capture_detail::XcbLink> link_;
    std::unique_ptr<capture_detail::ScreenFacts> facts_;
    int capture_x_ = 0;
    int capture_y_ = 0;
    int capture_w_ = 0;
    int capture_h_ = 0;
};
