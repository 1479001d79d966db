reset -s "all done"
echo never
