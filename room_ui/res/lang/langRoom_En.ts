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
</TS>
