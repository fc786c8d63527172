#!/usr/bin/python3
# Makes the workbook fixtures of the import tests (scripts/install-tools.sh installs what it needs). Run
# with Debian's python3 (python3-openpyxl), then
# convert the .xlsx to .xls with LibreOffice, which keeps the defined name:
#   soffice --headless --convert-to xls lab.xlsx
from openpyxl import Workbook
from openpyxl.workbook.defined_name import DefinedName

wb = Workbook()
nine = wb.active
nine.title = "Nine"
nine.append(["Name", "East", "North", "Elevation", "Quantity", "SiO2", "Al2O3", "Fe2O3", "CaO"])
nine.append(["B1", 1000.5, 2000.25, 350, 12000, 20, 5, 3, 65])

blasts = wb.create_sheet("Blasts")
blasts.append(["Name", "East", "North", "Elevation", "Quantity", "SiO2", "Al2O3", "Fe2O3", "CaO", "Remarks"])
blasts.append(["B10", 10, 20, 30, 1000, 14, 3.5, 2, 45, "clean face"])
blasts.append(["B11", "n/a", 21, 31, 1100, 15, None, 2.5, 44, "Al2O3 not measured"])
blasts.append([])
blasts.append(["B12", 12, 22, 32, 1200, 16, 4, 2, 43])

stockpiles = wb.create_sheet("Stockpiles")
stockpiles.append(["Name", "Source", "Quantity", "SiO2", "Al2O3", "Fe2O3", "CaO"])
stockpiles.append(["S1", "north bench", 5000, 13, 3, 2, 46])
stockpiles.append(["   ", "lost", 10, 1, 1, 1, 1])
stockpiles.append(["S2", "south bench", 6000, 12, 3, 2, 47])

wb.defined_names.append(DefinedName("LabBlasts", attr_text="Blasts!$A$1:$J$3"))
wb.save("lab.xlsx")

# A second writer's .xls: numbers as RK and NUMBER records, texts shared, a formula with its last value.
import xlwt

book = xlwt.Workbook()
sheet = book.add_sheet("Quarry")
for c, h in enumerate(["Name", "Quantity", "SiO2", "Al2O3", "Fe2O3", "CaO", "Remarks"]):
    sheet.write(0, c, h)
rows = [["Q1", 1500, 20, 5, 3, 44.25, "kept"], ["Q2", 2500.5, 14.5, 3, 2, 50, ""]]
for r, values in enumerate(rows, start=1):
    for c, v in enumerate(values):
        if v != "":
            sheet.write(r, c, v)
sheet.write(3, 0, "Q3")
sheet.write(3, 1, xlwt.Formula("B2+B3"), )
book.save("xlwt.xls")
