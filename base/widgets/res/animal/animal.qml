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
        stillTimer.stop()
        image.playing = false
    }

    // A still picture has no last frame to reach: it is shown for a second.
    Timer {
        id: stillTimer
        interval: 1000
        onTriggered: root.sendMessageToCpp("finish paly")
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
        // Reported later: a local file fails while the page is still being
        // made, before anyone listens.
        onStatusChanged: {
            if (status === AnimatedImage.Error || (status === AnimatedImage.Ready && frameCount === 0)) {
                Qt.callLater(root.sendMessageToCpp, "load error")
            } else if (status === AnimatedImage.Ready && frameCount === 1) {
                stillTimer.start()
            }
        }
    }
}
