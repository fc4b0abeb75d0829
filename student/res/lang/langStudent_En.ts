<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AudioComutationBridge</name>
    <message>
        <source>TIP_NETWORK_ERROR</source>
        <translation>The network is poor at the moment, please try again later</translation>
    </message>
    <message>
        <source>TIP_KNOW</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>TokoParkWidget</name>
    <message>
        <source>TIP_NETWORK_ERROR</source>
        <translation>The network is poor at the moment, please try again later</translation>
    </message>
    <message>
        <source>TIP_KNOW</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>StudentFirstPageTask</name>
    <message>
        <source>#NETWORK_ERROR_REQUEST_IS_EMPTY</source>
        <translation>The network is poor, please try again later</translation>
    </message>
    <message>
        <source>#STUDENT_FIRST_PAGE_NETWORK_FAIL</source>
        <translation>The network is poor, please try again later</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>#NETWORK_ERROR_REQUEST_IS_EMPTY</source>
        <translation>The network is poor, please try again later</translation>
    </message>
    <message>
        <source>#STUDENT_FIRST_PAGE_NETWORK_FAIL</source>
        <translation>The network is poor, please try again later</translation>
    </message>
    <message>
        <source>Sorry,data error.</source>
        <translation>Sorry, data error.</translation>
    </message>
    <message>
        <source>Sorry,data error, res is empty.</source>
        <translation>The network is poor, please try again later</translation>
    </message>
    <message>
        <source>Sorry,data error,res is empty.</source>
        <translation>The network is poor, please try again later</translation>
    </message>
    <message>
        <source>Sorry,data error.res is empty.</source>
        <translation>Sorry, the network data is wrong</translation>
    </message>
</context>
<context>
    <name>StudentButtonItem</name>
    <message>
        <source>#NOTICE_CANNOT_ENTER_CLASS</source>
        <translation>The classroom opens one hour before the lesson, please wait~</translation>
    </message>
</context>
<context>
    <name>StudentGraphicsNoClassItem</name>
    <message>
        <source>#NO_CLASS_NOTICE_GET_CLASS</source>
        <translation>No lessons to come: ask your family to book one for you~</translation>
    </message>
</context>
<context>
    <name>StudentGraphicsRequestFailItem</name>
    <message>
        <source>#BUTTON_TEXT_PLEASE_RELOAD</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>#NOTICE_LOAD_FIRST_ITEM_FAIL</source>
        <translation>The page did not load, press Reload to try again~</translation>
    </message>
</context>
<context>
    <name>StudentGraphicsExperienceCard</name>
    <message>
        <source>#RECEVIE_AT_ONCE</source>
        <translation>Take it now</translation>
    </message>
    <message>
        <source>#NOTICE_RECEVIE_CARD</source>
        <translation>90% of parents took it: better speaking and better marks</translation>
    </message>
    <message>
        <source>#NOTICE_ALREADY_RECEIVE_CARD</source>
        <translation>You have your trial lesson with a teacher: a course consultant will call you soon~</translation>
    </message>
</context>
<context>
    <name>StudentGraphicsCourseItem</name>
    <message>
        <source>#GO_TO_PREPARE</source>
        <translation>Prepare</translation>
    </message>
    <message>
        <source>#GO_TO_ENTER_CLASS</source>
        <translation>Enter classroom</translation>
    </message>
    <message>
        <source>#GO_TO_LOOK_DEATILS</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>#GO_TO_LOOK_REPORT</source>
        <translation>Trial report</translation>
    </message>
    <message>
        <source>#DISTANCE_FROM_CALSS_TIME</source>
        <translation>Lesson starts in</translation>
    </message>
    <message>
        <source>#MINUTE_NAME</source>
        <translation> min</translation>
    </message>
    <message>
        <source>#TODAY_NAME</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>#MONTH_NAME</source>
        <translation>-</translation>
    </message>
    <message>
        <source>#DAY_NAME</source>
        <translation>,</translation>
    </message>
    <message>
        <source>MONDAY_NAME</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>TUESDAY_NAME</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>WEDNESDAT_NAME</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>THURSDAY_NAME</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>FRIDAY_NAME</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>SATURDAY_NAME</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>SUNDAY_NAME</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>#IN_CLASS</source>
        <translation>In class</translation>
    </message>
</context>
<context>
    <name>StudentTimetableWidget</name>
    <message>
        <source>#MY_CLASS_NAME</source>
        <translation>My classes</translation>
    </message>
    <message>
        <source>#TOKO_PARK_NAME</source>
        <translation>Toko park</translation>
    </message>
    <message>
        <source>#BEANS</source>
        <translation>Beans</translation>
    </message>
    <message>
        <source>#NO_LEVEL</source>
        <translation>No level</translation>
    </message>
    <message>
        <source>#GET_BEAN_RULE</source>
        <translation>-- How to earn beans --</translation>
    </message>
    <message>
        <source>#GET_BEAN_RULE_CONTEXT1</source>
        <translation>1. Watch a one-to-one lesson's preview video: +5 beans</translation>
    </message>
    <message>
        <source>#GET_BEAN_RULE_CONTEXT2</source>
        <translation>2. Finish a one-to-one lesson's preview questions: +10 beans</translation>
    </message>
    <message>
        <source>#GET_BEAN_RULE_CONTEXT3</source>
        <translation>3. Attend and finish a one-to-one lesson: +5 beans</translation>
    </message>
    <message>
        <source>#GET_BEAN_RULE_CONTEXT4</source>
        <translation>4. Finish a one-to-one lesson's review questions: +10 beans</translation>
    </message>
    <message>
        <source>#GET_BEAN_RULE_CONTEXT5</source>
        <translation>5. Attend and finish 15 lessons in a month: +5 beans</translation>
    </message>
    <message>
        <source>#GET_BEAN_RULE_CONTEXT6</source>
        <translation>6. Finish a unit test: +25 beans</translation>
    </message>
    <message>
        <source>#GET_BEAN_RULE_CONTEXT7</source>
        <translation>7. Dub a picture book: +25 beans</translation>
    </message>
    <message>
        <source>#GET_BEAN_RULE_CONTEXT8</source>
        <translation>8. Watch a one-to-one lesson's playback: +2 beans</translation>
    </message>
    <message>
        <source>#AFTER_CLASS_REVIEW_TIP</source>
        <translation>After-class review</translation>
    </message>
    <message>
        <source>#UNIT_TASK_TIP</source>
        <translation>Unit tasks</translation>
    </message>
    <message>
        <source>#MY_PELL_TIP</source>
        <translation>My profile</translation>
    </message>
</context>
<context>
    <name>StudentOutclassWidget</name>
    <message>
        <source>#NOT_GET_GLOBAL_CONF</source>
        <translation>The page settings have not arrived yet</translation>
    </message>
    <message>
        <source>#ENTER_CLASS_DATA_ERROR</source>
        <translation>The classroom data is wrong</translation>
    </message>
</context>
<context>
    <name>ClassDetailsWidget</name>
    <message>
        <source>#WCLASS_DETAIL_DATA_ERROR</source>
        <translation>The lesson details could not be loaded</translation>
    </message>
    <message>
        <source>#URL_IS_EMPTY</source>
        <translation>This task has no page</translation>
    </message>
    <message>
        <source>#CLASS_PLAY_BACK_TIMEOUT</source>
        <translation>The playback of this lesson has expired</translation>
    </message>
</context>
<context>
    <name>ClassDetailsGraphicsCardBase</name>
    <message>
        <source>#PLEASE_FINISHED_PRE_CLASS_TASKS</source>
        <translation>This task is locked: finish the tasks before it first</translation>
    </message>
</context>
<context>
    <name>ClassDetailsGraphicsCard</name>
    <message>
        <source>#PLEASE_FINISHED_PRE_CLASS_TASKS</source>
        <translation>This task is locked: finish the tasks before it first</translation>
    </message>
</context>
<context>
    <name>ClassDetailsGraphicsBeginClassCard</name>
    <message>
        <source>#PLEASE_FINISHED_PRE_CLASS_TASKS</source>
        <translation>This task is locked: finish the tasks before it first</translation>
    </message>
    <message>
        <source>#NOT_BEGIN_CLASS_BEFORE_1_HOUR</source>
        <translation>The class opens one hour before it starts, please wait~</translation>
    </message>
    <message>
        <source>#NOT_CREATE_PLAY_BACK_FILE</source>
        <translation>Sorry, this lesson has no playback yet</translation>
    </message>
    <message>
        <source>#TEXT_COURSE_PLAY_BACK</source>
        <translation>Playback</translation>
    </message>
    <message>
        <source>MONDAY_NAME</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>TUESDAY_NAME</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>WEDNESDAT_NAME</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>THURSDAY_NAME</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>FRIDAY_NAME</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>SATURDAY_NAME</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>SUNDAY_NAME</source>
        <translation>Sun</translation>
    </message>
</context>
<context>
    <name>GraphicsTreasureBoxParent</name>
    <message>
        <source>#PLEASE_FINISHED_OTHRE_TASK_BEFORE_UNLOCK</source>
        <translation>Finish all the tasks before it to unlock the treasure box~</translation>
    </message>
    <message>
        <source>#CANNOT_OPEN_BOX</source>
        <translation>You missed this lesson, so its treasure box stays closed. Come on time next time~</translation>
    </message>
    <message>
        <source>#ALREADY_GET</source>
        <translation>You got </translation>
    </message>
    <message>
        <source>#BEAN_REWARD</source>
        <translation> beans~</translation>
    </message>
</context>
<context>
    <name>PlayTreasureBoxWidget</name>
    <message>
        <source>#BEAN_TEXT</source>
        <translation>Beans</translation>
    </message>
    <message>
        <source>*</source>
        <translation>×</translation>
    </message>
</context>
<context>
    <name>ClassDetailsInfoWidget</name>
    <message>
        <source>#LOOK_COURSE_BOOK</source>
        <translation>Textbook</translation>
    </message>
    <message>
        <source>#LOOK_BOOK_FAIL</source>
        <translation>This lesson has no textbook</translation>
    </message>
    <message>
        <source>#MONTH_NAME</source>
        <translation>/</translation>
    </message>
    <message>
        <source>#DAY_NAME</source>
        <translation>,</translation>
    </message>
    <message>
        <source>#TODAY_NAME</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>MONDAY_NAME</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>TUESDAY_NAME</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>WEDNESDAT_NAME</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>THURSDAY_NAME</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>FRIDAY_NAME</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>SATURDAY_NAME</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>SUNDAY_NAME</source>
        <translation>Sun</translation>
    </message>
</context>
<context>
    <name>MyPellWidget</name>
    <message>
        <source>#ENGLISH_NAME_TIP</source>
        <translation>Let your teacher know you: pick an English name before the class~</translation>
    </message>
    <message>
        <source>#NO_LEVEL</source>
        <translation>No level yet</translation>
    </message>
    <message>
        <source>#NO_LEVEL_TIP</source>
        <translation>The level shows after the trial lesson~</translation>
    </message>
    <message>
        <source>#ENGLISH_NAME_TEXT</source>
        <translation>English name</translation>
    </message>
    <message>
        <source>#HELP_SELECT_NAME</source>
        <translation>Help me choose</translation>
    </message>
    <message>
        <source>#SEX_TEXT</source>
        <translation>Sex</translation>
    </message>
    <message>
        <source>#BIRTHDAY_TEXT</source>
        <translation>Birthday</translation>
    </message>
    <message>
        <source>#CONSTELLATION_TEXT</source>
        <translation>Star sign</translation>
    </message>
</context>
<context>
    <name>SexSelection</name>
    <message>
        <source>#SEX_SELECTION</source>
        <translation>Boy or girl?</translation>
    </message>
    <message>
        <source>#BOY_TEXT</source>
        <translation>    Boy</translation>
    </message>
    <message>
        <source>#GIRL_TEXT</source>
        <translation>    Girl</translation>
    </message>
    <message>
        <source>#CERTAIN_TEXT</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MyClassRequestTask</name>
    <message>
        <source>#MYCLASS_HISTORY_GET_FAIL</source>
        <translation>Could not get your class history</translation>
    </message>
</context>
<context>
    <name>MyClassCourseItem</name>
    <message>
        <source>#COURSE_PLAYBACK</source>
        <translation>Playback</translation>
    </message>
    <message>
        <source>#TODAY_NAME</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>#MONTH_NAME</source>
        <translation>-</translation>
    </message>
    <message>
        <source>#DAY_NAME</source>
        <translation>,</translation>
    </message>
    <message>
        <source>MONDAY_NAME</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>TUESDAY_NAME</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>WEDNESDAT_NAME</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>THURSDAY_NAME</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>FRIDAY_NAME</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>SATURDAY_NAME</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>SUNDAY_NAME</source>
        <translation>Sun</translation>
    </message>
</context>
<context>
    <name>MyClassNoClassItem</name>
    <message>
        <source>#NO_COURSE_CONTENT</source>
        <translation>No other classes yet</translation>
    </message>
</context>
<context>
    <name>MyClassGraphicsScene</name>
    <message>
        <source>#MY_CLASS_TEXT</source>
        <translation>My classes</translation>
    </message>
</context>
<context>
    <name>MyClassWidget</name>
    <message>
        <source>#ALL_COURSE</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>MyClassMenu</name>
    <message>
        <source>#ALL_COURSE</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>EnglishNameSelection</name>
    <message>
        <source>#NAME_SELECTION</source>
        <translation>Pick an English name you like</translation>
    </message>
    <message>
        <source>#BOY_NAME</source>
        <translation>Boys' names</translation>
    </message>
    <message>
        <source>#GIRL_NAME</source>
        <translation>Girls' names</translation>
    </message>
    <message>
        <source>#CHANGE_TEXT</source>
        <translation>Others</translation>
    </message>
    <message>
        <source>#CERTAIN_TEXT</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>InputEnglishName</name>
    <message>
        <source>#INPUT_ENGLISH_NAME</source>
        <translation>Type your English name</translation>
    </message>
    <message>
        <source>#CERTAIN_TEXT</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MyCapture</name>
    <message>
        <source>#TAKE_PHOTOS</source>
        <translation>Take photo</translation>
    </message>
    <message>
        <source>#CERTAIN_TEXT</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>#EXIT_TEXT</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>open image</source>
        <translation>Choose a picture</translation>
    </message>
    <message>
        <source>image files(*.png *.jpg)</source>
        <translation>Pictures (*.png *.jpg)</translation>
    </message>
    <message>
        <source>#UPLOAD_PICTURE_FAIL</source>
        <translation>The picture could not be uploaded, please try again later</translation>
    </message>
    <message>
        <source>#NOT_A_PICTURE</source>
        <translation>The chosen file is no picture</translation>
    </message>
</context>
<context>
    <name>RollingBox</name>
    <message>
        <source>#DATE_TEXT</source>
        <translation>When is your birthday?</translation>
    </message>
    <message>
        <source>#CERTAIN_TEXT</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>StudentTimeTableView</name>
    <message>
        <source>#GO_FIRST_TIP</source>
        <translation>Back to the first lesson</translation>
    </message>
    <message>
        <source>#MOVE_RIGHT_TIP</source>
        <translation>Later lessons</translation>
    </message>
    <message>
        <source>#MOVE_LEFT_TIP</source>
        <translation>Earlier lessons</translation>
    </message>
</context>
</TS>
