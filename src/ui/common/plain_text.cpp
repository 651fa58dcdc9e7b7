/*
 * Helpers that keep engine and user text literal in the interface: conversion of a UTF-8 view into
 * a QString, a label in plain-text mode, and tool tips escaped whenever they could pass for
 * markup.
 */
#include "ui/common/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace kantholz::ui {

// The length is passed explicitly, so the view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setObjectName(objectName);
  return label;
}

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // The wrapper forces rich-text mode, in which the escaped text then shows literally.
  return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

}  // namespace kantholz::ui
