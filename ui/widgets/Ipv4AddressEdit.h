#pragma once
// The IPv4 address control: four fields of 0 to 255 with the dots drawn
// between them. Typing a third digit or a dot moves to the next field; a
// value above 255 becomes 255. The control is one tab stop: Tab enters its
// first field and leaves from any field.
#include <QWidget>
#include <array>
#include <cstdint>

class QLineEdit;

class Ipv4AddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit Ipv4AddressEdit(QWidget* parent = nullptr);

    // The get-address request: the four values (a blank field reads as 0),
    // first field in the high byte; returns how many fields are not blank.
    int GetAddress(uint32_t& address) const;
    int GetAddress(std::array<int, 4>& fields) const;
    void SetAddress(uint32_t address);
    void ClearAddress();
    bool IsBlank() const;

    QLineEdit* Field(int index) const { return m_fields[index]; }

    // Room for "255" in every field, the dots and the frame; as tall as a
    // line edit.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void AddressChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int FieldIndex(QObject* object) const;
    void FocusField(int index, bool selectAll);
    void OnFieldEdited(int index);
    void LayoutFields();

    std::array<QLineEdit*, 4> m_fields {};
};
