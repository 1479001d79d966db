cp src\b.txt script
