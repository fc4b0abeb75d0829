#pragma once

#include <QMetaType>

// States the signalling façade reports on the bus. The enumerations keep int
// as their underlying type, so every value the façade or a login page raises
// (including -1) survives a queued delivery unchanged.

// Sign-in state of the class service, raised with OnLoginStateChanged.
enum QZLoginState : int
{
    QZ_LOGIN_INPUT_REFUSED = -1, // the sign-in input was refused before sending
    QZ_LOGIN_REMOVED_FROM_CLASS = 1,
    QZ_LOGIN_KICKED_BY_OTHER_DEVICE = 2,
    QZ_LOGIN_SIGNED_OUT = 3,
    QZ_LOGIN_WEB_FAILED = 5, // the web sign-in failed
    QZ_LOGIN_SVC_FAILED = 6, // class-service sign-in failed or timed out
    QZ_LOGIN_SIGNED_IN = 7,
};

// Signalling-service state, raised with OnSVCStateChanged (with error 0 when
// signed in, 10014 when the sign-in failed).
enum QZSVCState : int
{
    QZ_SVC_FAILED = 0,
    QZ_SVC_SIGNED_IN = 1,
};

// Online state of the signalling connection, raised with OnOnlineStateChanged;
// the library's states 0, 255 and 5 map to 1, 2 and 3.
enum EOnlineState : int
{
    ONLINE_STATE_ONLINE = 1,  // library state 0
    ONLINE_STATE_OFFLINE = 2, // library state 255
    ONLINE_STATE_OTHER = 3,   // library state 5
};

// Registered with the meta-type system for receivers of the login flow; no
// bus signal carries them and their values belong to the login pages.
enum ELoginState : int
{
};
enum EServerType : int
{
};
enum ELoginType : int
{
};

Q_DECLARE_METATYPE(QZLoginState)
Q_DECLARE_METATYPE(QZSVCState)
Q_DECLARE_METATYPE(EOnlineState)
Q_DECLARE_METATYPE(ELoginState)
Q_DECLARE_METATYPE(EServerType)
Q_DECLARE_METATYPE(ELoginType)
