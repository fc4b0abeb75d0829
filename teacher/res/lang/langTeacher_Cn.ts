<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="Cn">
<context>
    <name>TeacherOutclassWidget</name>
    <message>
        <source>#TIP_DOWNLOAD</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>#TIP_SHOW_QZP</source>
        <translation>请安装QZ Player进行下载</translation>
    </message>
</context>
<context>
    <name>BookALessonWidget</name>
    <message>
        <source>#button_book_a_lesson_close_tip</source>
        <translation>点击关闭当前页</translation>
    </message>
    <message>
        <source>#button_book_a_lesson_goback_tip</source>
        <translation>点击可后退，返回上一页</translation>
    </message>
</context>
<context>
    <name>CourseTableHostListWidget</name>
    <message>
        <source>#SwitchSite_Tip</source>
        <translation>若课表加载失败，请尝试切换站点，确认后点击“OK”重新加载课表；</translation>
    </message>
</context>
<context>
    <name>TeacherTimetableWidget</name>
    <message>
        <source>TeacherTimetableWidget</source>
        <translation>TeacherTimetableWidget</translation>
    </message>
</context>
</TS>
