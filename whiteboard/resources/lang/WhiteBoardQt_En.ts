<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QtWBWidget</name>
    <message>
        <source>#TIP_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>#TIP_PDF_LOADFAIL</source>
        <translation>Loading failed</translation>
    </message>
    <message>
        <source>#TIP_REFRESH</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>#TIP_WB_SKILL</source>
        <translation>Get new skills</translation>
    </message>
    <message>
        <source>#TIP_WB_MANUAL</source>
        <translation>when lesson material failed to load in QZ, try to download lesson material in mypage and drag the PDF to QZ whiteboard</translation>
    </message>
    <message>
        <source>#TIP_WB_MANUAL_DOWNLOAD</source>
        <translation>Download material</translation>
    </message>
    <message>
        <source>#TIP_WB_MANUAL_COPY</source>
        <translation>Copy the link</translation>
    </message>
    <message>
        <source>#TIP_COPIED</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>#TIP_PDFDROP</source>
        <translation>Only supports PDF file</translation>
    </message>
    <message>
        <source>#DOWNLOAD_PROGRESS_PERCENT</source>
        <translation>Downloading %1</translation>
    </message>
    <message>
        <source>#TIP_IKNOW</source>
        <translation>I Known</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>#TIP_ChangeBookFailed</source>
        <translation>Student didn't confirm to switch, please try again later.</translation>
    </message>
    <message>
        <source>#TIP_ChangeBookTeaTenSecClose</source>
        <translation>Try later</translation>
    </message>
    <message>
        <source>#TIP_ChangeBookFailedOKDemo</source>
        <translation>Tips</translation>
    </message>
    <message>
        <source>#TIP_ChangeBookFailedDemo</source>
        <translation>We can not change material in a mock classroom</translation>
    </message>
</context>
</TS>
