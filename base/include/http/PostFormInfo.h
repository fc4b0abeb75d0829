#pragma once

#include "common/QZExport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// One part of a multipart form, shared between the caller and the request.
// type is the libcurl form option code that says how value is sent:
// 4 (CURLFORM_COPYCONTENTS) text up to its first zero byte, 10 (CURLFORM_FILE)
// the file whose path value holds, 19 (CURLFORM_STREAM) the bytes with their
// full length. Any other type leaves the part out of the form.
struct QZ_API POST_FORM_INFO
{
    enum FormType
    {
        kCopyContents = 4,
        kFile = 10,
        kStream = 19,
    };

    QString name;
    QByteArray value;
    int type = 0;
};

using PostFormParts = QList<std::shared_ptr<POST_FORM_INFO>>;
