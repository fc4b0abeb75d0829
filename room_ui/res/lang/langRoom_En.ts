<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CommonWebWidget</name>
    <message>
        <source>#button_book_a_lesson_goback_tip</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Preview submission</source>
        <translation>Preview submission</translation>
    </message>
    <message>
        <source>Give up recording</source>
        <translation>Give up recording</translation>
    </message>
</context>
<context>
    <name>VirtualBkSetting</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Virtual background</source>
        <translation>Virtual background</translation>
    </message>
</context>
<context>
    <name>VideoWindow</name>
    <message>
        <source>#STRING_VIDEO_WAIT_STUDENT</source>
        <translation>Waiting for the student</translation>
    </message>
    <message>
        <source>#STRING_VIDEO_WAIT_TEACHER</source>
        <translation>Waiting for the teacher</translation>
    </message>
    <message>
        <source>#STRING_AUDIO_MODE</source>
        <translation>Audio only</translation>
    </message>
</context>
<context>
    <name>AVChangeMaskWnd</name>
    <message>
        <source>#TIP_AUDIOCHANNEL_CHOOSE</source>
        <translation>Selecting the right audio channel, please wait ...</translation>
    </message>
</context>
<context>
    <name>MediaToolBar1VMv</name>
    <message>
        <source>NON_SWITCH_MICROPHONE</source>
        <translation>Not allowed, teacher&apos;s controlling</translation>
    </message>
</context>
<context>
    <name>MediaManager</name>
    <message>
        <source>#MIC_VOLUME_LOW</source>
        <translation>The current microphone volume is low. Please check the microphone device.</translation>
    </message>
    <message>
        <source>#CLOSE_CAMERA_STU_TIP</source>
        <translation>Next your Course Consultant will have a call with you.
The camera is off and let&apos;s get started!</translation>
    </message>
    <message>
        <source>#TIP_OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>WallVideoManager</name>
    <message>
        <source>#TIP_TITLE</source>
        <translation>Tip</translation>
    </message>
    <message>
        <source>#TIP_WALLVIDEO_STRING_MAX_COUNT</source>
        <translation>At most %1 videos can be on the whiteboard.</translation>
    </message>
    <message>
        <source>#TIP_COMFIRM</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>#TIP_CANCEL</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>VideoOffWallTipWnd</name>
    <message>
        <source>#TIP_DRAG_WALLVIDEO</source>
        <translation>Drop the video here to take it off the whiteboard</translation>
    </message>
</context>
</TS>
