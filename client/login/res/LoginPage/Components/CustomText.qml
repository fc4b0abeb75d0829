import QtQuick 2.12

// Text of the sign-in page: one family, line height 1.5 of the pixel size.
Text {
    font.family: "Microsoft YaHei"
    lineHeightMode: Text.FixedHeight
    lineHeight: Math.round(font.pixelSize * 1.5)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}
