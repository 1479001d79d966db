stall 1000000
stall 1 2
stall x
stall
say stall goes on
