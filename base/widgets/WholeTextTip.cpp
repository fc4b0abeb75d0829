#include "widgets/WholeTextTip.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QTextDocument>

void KeepWholeTextInToolTip(QComboBox* box)
{
    const auto follow = [box] { box->setToolTip(Qt::convertFromPlainText(box->currentText())); };
    QObject::connect(box, &QComboBox::currentTextChanged, box, follow);
    // (A device renamed under the same entry changes no index.)
    QObject::connect(box->model(), &QAbstractItemModel::dataChanged, box, follow);
}
