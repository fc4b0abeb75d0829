<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>DeviceParentWidget</name>
    <message>
        <source>#MIC_TITLE_NAME</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>#SPEAKER_TITLE_NAME</source>
        <translation>Speaker</translation>
    </message>
    <message>
        <source>#CAMERA_TITLE_NAME</source>
        <translation>Camera</translation>
    </message>
</context>
<context>
    <name>RoomSettingManager</name>
    <message>
        <source>#DEVICE_DETECT</source>
        <translation>Equipment checkout</translation>
    </message>
</context>
<context>
    <name>CameraDeviceWidget</name>
    <message>
        <source>tr(&quot;#CAMERA_SELECT&quot;)</source>
        <translation>Camera option</translation>
    </message>
    <message>
        <source>tr(&quot;#CAMERA_SET&quot;)</source>
        <translation>Video setting</translation>
    </message>
    <message>
        <source>tr(&quot;#LR_MIRROR&quot;)</source>
        <translation>Left and right mirror</translation>
    </message>
    <message>
        <source>tr(&quot;#TB_MIRROR&quot;)</source>
        <translation>Flip up and down</translation>
    </message>
</context>
<context>
    <name>MicDeviceWidget</name>
    <message>
        <source>tr(&quot;#MIC_SELECT&quot;)</source>
        <translation>Microphone option</translation>
    </message>
    <message>
        <source>tr(&quot;#INPUT_LEVEL&quot;)</source>
        <translation>Input level</translation>
    </message>
    <message>
        <source>tr(&quot;#INPUT_VOLUME&quot;)</source>
        <translation>Input volume</translation>
    </message>
    <message>
        <source>tr(&quot;#AUTO_ADJUST_VOLUME&quot;)</source>
        <translation>Adjust the volume automatically</translation>
    </message>
</context>
<context>
    <name>SpeakerDeviceWidget</name>
    <message>
        <source>tr(&quot;#SPEAKER_SELECT&quot;)</source>
        <translation>Speaker option</translation>
    </message>
    <message>
        <source>tr(&quot;#OTHER_OUTPUT_LEVEL&quot;)</source>
        <translation>output level</translation>
    </message>
    <message>
        <source>tr(&quot;#OUTPUT_VOLUME&quot;)</source>
        <translation>Output volume</translation>
    </message>
    <message>
        <source>tr(&quot;#PLAY_AUDIO&quot;)</source>
        <translation>Play</translation>
    </message>
</context>
</TS>
