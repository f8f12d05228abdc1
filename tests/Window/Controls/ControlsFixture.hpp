// Controls drawn offscreen in a plain host widget, their animations settled at once.
#pragma once
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/SelectionBinding.hpp"

namespace tw::testing {

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    AnimatedValue::setAnimationsEnabled(false);
    host_ = std::make_unique<QWidget>();
    host_->resize(420, 200);
    column_ = new QVBoxLayout(host_.get());
    column_->setContentsMargins(12, 12, 12, 12);
  }

  void TearDown() override {
    host_.reset();
    AnimatedValue::setAnimationsEnabled(true);
    ControlEnvironment::setSystemReduceMotion(false);
  }

  template <class T>
  T* add(T* widget) {
    column_->addWidget(widget);
    return widget;
  }

  void showHost() {
    host_->show();
    QApplication::processEvents();
  }

  void shoot(const std::string& name) {
    column_->addStretch(1);  // controls at their own heights, not spread over the host
    showHost();
    saveScreenshot(host_.get(), "controls-" + name);
  }

  static void hover(QWidget* widget, bool inside) {
    if (inside) {
      const QPointF point(2, 2);
      QEnterEvent enter(point, point, widget->mapToGlobal(point));
      QApplication::sendEvent(widget, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(widget, &leave);
    }
  }

  std::unique_ptr<QWidget> host_;
  QVBoxLayout* column_ = nullptr;
};

// A binding over a shared value that counts the writes it receives.
template <class Value>
struct CountingCell {
  std::shared_ptr<Value> value;
  std::shared_ptr<int> writes = std::make_shared<int>(0);

  explicit CountingCell(Value initial) : value(std::make_shared<Value>(std::move(initial))) {}
  Binding<Value> binding() const {
    return {[value = value] { return *value; },
            [value = value, writes = writes](const Value& next) {
              *value = next;
              ++*writes;
            }};
  }
};

}  // namespace tw::testing
