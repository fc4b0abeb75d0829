<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CommonWebWidget</name>
    <message>
        <source>#button_book_a_lesson_goback_tip</source>
        <translation>返回</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Preview submission</source>
        <translation>预览提交</translation>
    </message>
    <message>
        <source>Give up recording</source>
        <translation>放弃录制</translation>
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
        <translation>虚拟背景</translation>
    </message>
</context>
<context>
    <name>VideoWindow</name>
    <message>
        <source>#STRING_VIDEO_WAIT_STUDENT</source>
        <translation>等待学生进入</translation>
    </message>
    <message>
        <source>#STRING_VIDEO_WAIT_TEACHER</source>
        <translation>等待老师进入</translation>
    </message>
    <message>
        <source>#STRING_AUDIO_MODE</source>
        <translation>音频模式</translation>
    </message>
</context>
<context>
    <name>AVChangeMaskWnd</name>
    <message>
        <source>#TIP_AUDIOCHANNEL_CHOOSE</source>
        <translation>正在选择合适的音频通道，请稍候...</translation>
    </message>
</context>
</TS>
