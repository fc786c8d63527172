#pragma once

#include "database/Odbc.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

namespace Ui {
class CSelectDataSource;
}

namespace kalvera {

// The choice of an outside data source: the configured data sources, or a connection string typed
// freely. Picking a data source fills in "DSN=name"; a double click also accepts it.
class CSelectDataSource : public QDialog {
    Q_OBJECT
public:
    explicit CSelectDataSource(const std::vector<odbc::DataSource>& sources, QWidget* parent = nullptr);
    ~CSelectDataSource() override;

    // The connection string as it stands at OK (trimmed; empty when nothing was chosen).
    QString ConnectionString() const;

private:
    std::unique_ptr<Ui::CSelectDataSource> ui_;
};

} // namespace kalvera
