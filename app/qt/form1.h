#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

namespace app {

class LabelDisplay;

// The program's one window: the "start" button and the label that shows the consumer's counts.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

private:
    void Button1Click();

    std::unique_ptr<Ui::TForm1> ui_;
    // Declared after ui_ so that it detaches before anything of the form goes.
    std::unique_ptr<LabelDisplay> display_;
};

}  // namespace app
