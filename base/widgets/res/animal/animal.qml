import QtQuick 2.15
import QtQuick.Window 2.15

// Plays the picture named by the context property imagePath once, then
// tells the native side that it is done.
Item {
    id: root
    anchors.fill: parent
    anchors.centerIn: parent

    signal sendMessageToCpp(string msg)

    function sendStopPlayMsg(msg) {
        image.playing = false
    }

    AnimatedImage {
        id: image
        source: imagePath
        anchors.centerIn: parent

        onCurrentFrameChanged: {
            console.log("currentFrame: " + currentFrame + " frameCount: " + frameCount)
            if (currentFrame === frameCount - 1) {
                image.playing = false
                root.sendMessageToCpp("finish paly")
            }
        }
        // A picture that cannot be read would leave the backdrop up for good.
        onStatusChanged: {
            if (status === AnimatedImage.Error) {
                root.sendMessageToCpp("load error")
            }
        }
    }
}
