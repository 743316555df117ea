#pragma once
// A captioned group of rows on a rounded card, with an optional footer below it.

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace vistrelo {

class Row;

class Group : public QWidget {
 public:
  explicit Group(const QString& caption, const QString& footer = {}, QWidget* parent = nullptr);
  /// Appends a row to the card.
  void add(Row* row);
  /// Removes every row; each is deleted once the event in progress is handled.
  void clear();

 private:
  QWidget* card_;
  QVBoxLayout* rows_;
};

}  // namespace vistrelo
