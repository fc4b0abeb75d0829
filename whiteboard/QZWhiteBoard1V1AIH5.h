#pragma once

// The board of AI one-to-one classes: the one-to-one board's class
// messages, bus and speech results without a page of its own, so without
// a recording uploader either; what would go to the page is dropped.
//
// Threads: the GUI thread only.

#include "QZWhiteBoard1V1H5.h"

class QZWhiteBoard1V1AIH5 : public QZWhiteBoard1V1H5
{
    Q_OBJECT
public:
    explicit QZWhiteBoard1V1AIH5(QWidget* parent = nullptr) : QZWhiteBoard1V1H5(parent) {}

    bool CreateWB() override { return true; }
    bool NeverHasPage() const override { return true; }
};
