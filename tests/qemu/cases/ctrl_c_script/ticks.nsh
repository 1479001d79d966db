:again
echo tick
stall 200000
goto again
echo not reached
