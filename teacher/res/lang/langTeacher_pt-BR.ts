<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>TeacherOutclassWidget</name>
    <message>
        <source>#TIP_DOWNLOAD</source>
        <translation>Baixar</translation>
    </message>
    <message>
        <source>#TIP_SHOW_QZP</source>
        <translation>Instale o QZ Player para fazer o download</translation>
    </message>
</context>
<context>
    <name>BookALessonWidget</name>
    <message>
        <source>#button_book_a_lesson_close_tip</source>
        <translation>Click to close</translation>
    </message>
    <message>
        <source>#button_book_a_lesson_goback_tip</source>
        <translation>Click to return</translation>
    </message>
</context>
<context>
    <name>CourseTableHostListWidget</name>
    <message>
        <source>#SwitchSite_Tip</source>
        <translation>If the class schedule loading fails,please switch sites and click "OK" to reload.</translation>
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
